#include "cli/FleetCommands.h"

#include "cli/BrokerOptions.h"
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

struct Reported {
    QString site, sign;
    SignState state;
};

}  // namespace

int runPublish(const QStringList& args)
{
    CommandLine cl(QStringLiteral(
        "lucebox-cli publish PROJECT.zt4 --broker URL --to SITE/SIGN|group/GROUP [--wait SECONDS] [--json] [--strict]\n"
        "       [--user USER] [--password-file FILE] [--ca-file FILE] [--cert-file FILE --key-file FILE]"
        " [--prefix PREFIX]"));
    const BrokerOptions brokerOptions;
    const QCommandLineOption wait(QStringLiteral("wait"), QString(), QStringLiteral("SECONDS"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption strict = strictPicturesOption();
    cl.parser().addOptions({wait, json, strict});
    brokerOptions.addTo(cl, true);
    if (!cl.parse(args, 1)) return cl.helped() ? kExitOk : kExitUsage;

    UserMessage why;
    MqttClient::Options o;
    FleetTopics topics;
    if (const int status = brokerOptions.read(cl, o, topics); status != kExitOk) return status;
    PublishTarget target;
    if (!brokerOptions.readTarget(cl, target)) return kExitUsage;
    const bool group = target.group;
    bool ok = true;
    const int waitSeconds = cl.parser().isSet(wait) ? cl.parser().value(wait).toInt(&ok) : 0;
    if (!ok || waitSeconds < 0) return cl.usageError(QStringLiteral("--wait is a number of seconds"));

    // The image, built once: the same bytes as export writes.
    const Configuration configuration = Configuration::read();
    ProjectInput input;
    if (!loadProjectInput(cl.positionals()[0], configuration, input)) return kExitInputRefused;
    if (const int status = refuseUnusablePictures(input, cl.parser().isSet(strict)); status != kExitOk) return status;
    SignImage image;
    if (const int status = buildInputImage(input, image, true); status != kExitOk) return status;
    const QByteArray code = buildExportFile(image, QDateTime::currentDateTime());
    const QDateTime published = QDateTime::currentDateTimeUtc();
    const QByteArray payload = encodeImagePayload(code, published);
    const QString sha = QString::fromLatin1(sha256Hex(code));

    MqttClient mqtt(o);
    QMap<QString, Reported> states;  // by SITE/SIGN
    QMap<QString, QString> siteStatus;
    QObject::connect(&mqtt, &MqttClient::messageReceived, [&](const QString& topic, const QByteArray& body, bool) {
        const QStringList parts = topic.mid(topics.prefix.size() + 1).split(u'/');
        if (parts.size() == 2 && parts[1] == QLatin1String("status")) {
            siteStatus[parts[0]] = QString::fromUtf8(body).trimmed();
            return;
        }
        SignState state;
        if (parts.size() != 3 || parts[2] != QLatin1String("state") || !SignState::fromJson(body, state)) return;
        if (group ? !state.groups.contains(target.name) : (parts[0] != target.site || parts[1] != target.name)) return;
        states.insert(parts[0] + u'/' + parts[1], {parts[0], parts[1], state});
    });
    if (waitSeconds > 0) {
        mqtt.subscribe(group ? topics.prefix + QStringLiteral("/+/+/state")
                             : topics.signState(target.site, target.name));
        mqtt.subscribe(group ? topics.prefix + QStringLiteral("/+/status") : topics.siteStatus(target.site));
    }
    if (!connectToBroker(mqtt, o.broker, &why)) {
        printMessage(why);
        return kExitNoPort;
    }
    const QString topic = group ? topics.groupImage(target.name) : topics.signImage(target.site, target.name);
    if (!publishRetained(mqtt, topic, payload)) {
        printError(QStringLiteral("broker %1 did not take the image").arg(o.broker.toString()));
        return kExitLinkFailed;
    }
    if (waitSeconds == 0) return kExitOk;

    // The states of the signs: those that report the new image, and (for a group) every sign known
    // to be in it. A failure is not the end: the agent tries again, and the wait goes on until
    // every sign holds the image or the deadline passes; then each sign says how it stands.
    auto about = [&](const Reported& r) { return r.state.sha256 == sha && r.state.time >= published.addSecs(-1); };
    auto done = [&](const Reported& r) { return about(r) && r.state.status == 0; };
    waitUntil(
        [&] {
            if (states.isEmpty()) return false;
            for (const Reported& r : states)
                if (!done(r)) return false;
            return true;
        },
        QDeadlineTimer(qint64(waitSeconds) * 1000));
    if (!group && states.isEmpty())
        states.insert(target.site + u'/' + target.name, {target.site, target.name, SignState()});
    int worst = kExitOk;
    QJsonArray rows;
    if (!cl.parser().isSet(json)) std::printf("%-25s %-16s %-14s %s\n", "SIGN", "RESULT", "ATTEMPTS", "TIME");
    for (const Reported& r : states) {
        const bool heard = about(r);
        const QString site = siteStatus.value(r.site);
        const bool offline = !done(r) && (site == QLatin1String("offline") || site == QLatin1String("0"));
        const QString result = offline ? QStringLiteral("agent offline")
                               : heard ? r.state.result
                                       : QStringLiteral("no answer");
        const int status = heard && !offline ? r.state.status : kExitLinkFailed;
        worst = std::max(worst, status);
        const QString name = r.site + u'/' + r.sign;
        const QString said = offline ? QStringLiteral("the agent of %1 is offline").arg(r.site)
                             : heard ? r.state.message
                                     : QStringLiteral("no state in %1 s").arg(waitSeconds);
        if (cl.parser().isSet(json)) {
            QJsonObject row;
            row[QStringLiteral("sign")] = name;
            row[QStringLiteral("result")] = result;
            row[QStringLiteral("status")] = status;
            row[QStringLiteral("frames")] = heard ? r.state.frames : 0;
            row[QStringLiteral("retries")] = heard ? r.state.retries : 0;
            row[QStringLiteral("seconds")] = heard ? r.state.seconds : 0.0;
            row[QStringLiteral("message")] = said;
            rows.append(row);
        } else {
            const QString attempts = heard && r.state.retries > 0
                                         ? QStringLiteral("%1 (%2 retries)").arg(r.state.frames).arg(r.state.retries)
                                         : QString::number(heard ? r.state.frames : 0);
            std::printf("%-25s %-16s %-14s %.2f s\n", qPrintable(escapedForTerminal(name)),
                        qPrintable(escapedForTerminal(result)), qPrintable(attempts), heard ? r.state.seconds : 0.0);
        }
        if (!said.isEmpty())
            printError(QStringLiteral("%1: %2").arg(escapedForTerminal(name), escapedForTerminal(said)));
    }
    if (cl.parser().isSet(json)) std::printf("%s\n", QJsonDocument(rows).toJson(QJsonDocument::Indented).constData());
    return worst;
}
