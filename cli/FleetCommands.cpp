#include "cli/FleetCommands.h"

#include "cli/CliSupport.h"
#include "cli/ProjectInput.h"
#include "core/fleet/FleetTopics.h"
#include "core/fleet/ImagePayload.h"
#include "core/fleet/MqttClient.h"
#include "core/fleet/SignState.h"
#include "core/render/SignImageBuilder.h"
#include "core/sign/ExportFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <cstdio>

namespace {

constexpr int kConnectWaitMs = 10000;

// Runs the event loop until done() or the deadline.
bool waitUntil(const std::function<bool()>& done, QDeadlineTimer deadline)
{
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// The broker's password: from --password-file, else from LUCEBOX_MQTT_PASSWORD; never an argument.
bool brokerPassword(const QString& file, QString& password, QString* why)
{
    if (file.isEmpty()) {
        password = qEnvironmentVariable("LUCEBOX_MQTT_PASSWORD");
        return true;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("the password file %1 cannot be read: %2").arg(file, f.errorString());
        return false;
    }
    password = QString::fromUtf8(f.read(4096).split('\n').value(0)).trimmed();
    return true;
}

struct Reported {
    QString site, sign;
    SignState state;
};

}  // namespace

int runPublish(const QStringList& args)
{
    CommandLine cl(QStringLiteral(
        "lucebox-cli publish PROJECT.zt4 --broker URL --to SITE/SIGN|group/GROUP [--wait SECONDS] [--json]\n"
        "       [--user USER] [--password-file FILE] [--ca-file FILE] [--cert-file FILE --key-file FILE]"
        " [--prefix PREFIX]"));
    const QCommandLineOption broker(QStringLiteral("broker"), QString(), QStringLiteral("URL"));
    const QCommandLineOption to(QStringLiteral("to"), QString(), QStringLiteral("TARGET"));
    const QCommandLineOption wait(QStringLiteral("wait"), QString(), QStringLiteral("SECONDS"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption user(QStringLiteral("user"), QString(), QStringLiteral("USER"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption caFile(QStringLiteral("ca-file"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption certFile(QStringLiteral("cert-file"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption keyFile(QStringLiteral("key-file"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption prefix(QStringLiteral("prefix"), QString(), QStringLiteral("PREFIX"));
    cl.parser().addOptions({broker, to, wait, json, user, passwordFile, caFile, certFile, keyFile, prefix});
    if (!cl.parse(args, 1)) return cl.helped() ? kExitOk : kExitUsage;

    QString why;
    const auto address = parseBrokerAddress(cl.parser().value(broker), &why);
    if (!address) return cl.usageError(QStringLiteral("--broker: %1").arg(why));
    const QStringList target = cl.parser().value(to).split(u'/');
    const bool group = target.size() == 2 && target[0] == QLatin1String("group");
    if (target.size() != 2 || (!group && !isTopicName(target[0])) || !isTopicName(target[1]))
        return cl.usageError(QStringLiteral("--to names SITE/SIGN or group/GROUP"));
    bool ok = true;
    const int waitSeconds = cl.parser().isSet(wait) ? cl.parser().value(wait).toInt(&ok) : 0;
    if (!ok || waitSeconds < 0) return cl.usageError(QStringLiteral("--wait is a number of seconds"));
    FleetTopics topics;
    if (cl.parser().isSet(prefix)) topics.prefix = cl.parser().value(prefix);

    // The image, built once: the same bytes as export writes.
    const Configuration configuration = Configuration::read();
    ProjectInput input;
    if (!loadProjectInput(cl.positionals()[0], configuration, input)) return kExitInputRefused;
    SignImage image;
    UserMessage message;
    if (!buildSignImage(input.table, input.logoImages, image, &message)) {
        printMessage(message);
        return exitStatusFor(message.key);
    }
    if (image.isEmpty()) {
        printMessage(UserMessage(MessageKey::InputInvalid));
        return kExitInputRefused;
    }
    const QByteArray code = buildExportFile(image, QDateTime::currentDateTime());
    const QDateTime published = QDateTime::currentDateTimeUtc();
    const QByteArray payload = encodeImagePayload(code, published);
    const QString sha = QString::fromLatin1(sha256Hex(code));

    MqttClient::Options o;
    o.broker = *address;
    o.user = cl.parser().value(user);
    if (!brokerPassword(cl.parser().value(passwordFile), o.password, &why)) {
        printError(why);
        return kExitInputRefused;
    }
    o.caFile = cl.parser().value(caFile);
    o.certFile = cl.parser().value(certFile);
    o.keyFile = cl.parser().value(keyFile);
    o.keepAliveSeconds = 30;
    MqttClient mqtt(o);
    bool connected = false;
    QString failure;
    QObject::connect(&mqtt, &MqttClient::connected, [&] { connected = true; });
    // A refusal, or a connection lost before it was made (a certificate not trusted), ends the wait.
    QObject::connect(&mqtt, &MqttClient::connectionFailed, [&](const QString& reason) { failure = reason; });
    QObject::connect(&mqtt, &MqttClient::disconnected, [&](const QString& reason) {
        if (!connected) failure = reason;
    });
    QMap<QString, Reported> states;  // by SITE/SIGN
    QObject::connect(&mqtt, &MqttClient::messageReceived, [&](const QString& topic, const QByteArray& body, bool) {
        const QStringList parts = topic.mid(topics.prefix.size() + 1).split(u'/');
        SignState state;
        if (parts.size() != 3 || parts[2] != QLatin1String("state") || !SignState::fromJson(body, state)) return;
        if (group ? !state.groups.contains(target[1]) : (parts[0] != target[0] || parts[1] != target[1])) return;
        states.insert(parts[0] + u'/' + parts[1], {parts[0], parts[1], state});
    });
    if (waitSeconds > 0)
        mqtt.subscribe(group ? topics.prefix + QStringLiteral("/+/+/state") : topics.signState(target[0], target[1]));
    if (!mqtt.start(&why)) {
        printError(QStringLiteral("broker %1: %2").arg(address->toString(), why));
        return kExitNoPort;
    }
    if (!waitUntil([&] { return connected || !failure.isEmpty(); }, QDeadlineTimer(kConnectWaitMs)) || !connected) {
        printError(QStringLiteral("broker %1: %2")
                       .arg(address->toString(), failure.isEmpty() ? QStringLiteral("no connection") : failure));
        return kExitNoPort;
    }
    int messageId = 0;
    bool delivered = false;
    QObject::connect(&mqtt, &MqttClient::delivered, [&](int id) { delivered = delivered || id == messageId; });
    const QString topic = group ? topics.groupImage(target[1]) : topics.signImage(target[0], target[1]);
    if (!mqtt.publish(topic, payload, 1, true, &messageId) ||
        !waitUntil([&] { return delivered; }, QDeadlineTimer(kConnectWaitMs))) {
        printError(QStringLiteral("broker %1 did not take the image").arg(address->toString()));
        return kExitLinkFailed;
    }
    if (waitSeconds == 0) return kExitOk;

    // The states of the signs: those that report the new image, and (for a group) every sign known
    // to be in it; a sign that says nothing in time has failed.
    auto answered = [&](const Reported& r) { return r.state.sha256 == sha && r.state.time >= published.addSecs(-1); };
    waitUntil(
        [&] {
            if (states.isEmpty()) return false;
            for (const Reported& r : states)
                if (!answered(r)) return false;
            return true;
        },
        QDeadlineTimer(qint64(waitSeconds) * 1000));
    if (!group && states.isEmpty()) states.insert(target.join(u'/'), {target[0], target[1], SignState()});
    int worst = kExitOk;
    QJsonArray rows;
    if (!cl.parser().isSet(json)) std::printf("%-25s %-16s %-14s %s\n", "SIGN", "RESULT", "ATTEMPTS", "TIME");
    for (const Reported& r : states) {
        const bool heard = answered(r);
        const QString result = heard ? r.state.result : QStringLiteral("no answer");
        const int status = heard ? r.state.status : kExitLinkFailed;
        worst = std::max(worst, status);
        const QString name = r.site + u'/' + r.sign;
        if (cl.parser().isSet(json)) {
            QJsonObject row;
            row[QStringLiteral("sign")] = name;
            row[QStringLiteral("result")] = result;
            row[QStringLiteral("status")] = status;
            row[QStringLiteral("frames")] = heard ? r.state.frames : 0;
            row[QStringLiteral("retries")] = heard ? r.state.retries : 0;
            row[QStringLiteral("seconds")] = heard ? r.state.seconds : 0.0;
            row[QStringLiteral("message")] =
                heard ? r.state.message : QStringLiteral("no state in %1 s").arg(waitSeconds);
            rows.append(row);
        } else {
            const QString attempts = heard && r.state.retries > 0
                                         ? QStringLiteral("%1 (%2 retries)").arg(r.state.frames).arg(r.state.retries)
                                         : QString::number(heard ? r.state.frames : 0);
            std::printf("%-25s %-16s %-14s %.2f s\n", qPrintable(name), qPrintable(result), qPrintable(attempts),
                        heard ? r.state.seconds : 0.0);
        }
        if (!heard) printError(QStringLiteral("%1: no state in %2 s").arg(name).arg(waitSeconds));
        else if (!r.state.message.isEmpty()) printError(QStringLiteral("%1: %2").arg(name, r.state.message));
    }
    if (cl.parser().isSet(json)) std::printf("%s\n", QJsonDocument(rows).toJson(QJsonDocument::Indented).constData());
    return worst;
}
