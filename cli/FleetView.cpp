#include "cli/FleetView.h"

#include "cli/BrokerOptions.h"
#include "core/fleet/ImagePayload.h"
#include "core/fleet/SignState.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <cstdio>

namespace {

// The retained messages come at once after subscribing; the view is complete when none came
// for a moment.
constexpr int kQuietMs = 500;
constexpr int kLongestGatherMs = 5000;

struct Known {
    QString site, sign;
    std::optional<SignState> state;
    QByteArray ownImage;  // sha256 of the image on the sign's own topic
    QDateTime ownPublished;
};

QString shortSha(const QString& sha) { return sha.isEmpty() ? QStringLiteral("-") : sha.left(12); }

}  // namespace

int runFleet(const QStringList& args)
{
    CommandLine cl(
        QStringLiteral("lucebox-cli fleet --broker URL [--json] [--user USER] [--password-file FILE] [--ca-file FILE]\n"
                       "       [--cert-file FILE --key-file FILE] [--prefix PREFIX]"));
    const BrokerOptions brokerOptions;
    const QCommandLineOption json(QStringLiteral("json"));
    cl.parser().addOption(json);
    brokerOptions.addTo(cl);
    if (!cl.parse(args, 0)) return cl.helped() ? kExitOk : kExitUsage;
    UserMessage why;
    MqttClient::Options o;
    FleetTopics topics;
    if (const int status = brokerOptions.read(cl, o, topics); status != kExitOk) return status;

    MqttClient mqtt(o);
    QMap<QString, Known> signs;              // by SITE/SIGN
    QMap<QString, QString> siteStatus;       // by SITE
    QMap<QString, ImagePayload> groupImage;  // by GROUP
    QElapsedTimer lastMessage;
    lastMessage.start();
    QObject::connect(&mqtt, &MqttClient::messageReceived, [&](const QString& topic, const QByteArray& body, bool) {
        lastMessage.restart();
        const QStringList p = topic.mid(topics.prefix.size() + 1).split(u'/');
        ImagePayload image;
        if (p.size() == 2 && p[1] == QLatin1String("status")) {
            siteStatus[p[0]] = QString::fromUtf8(body);
        } else if (p.size() == 4 && p[0] == QLatin1String("group") && p[2] == QLatin1String("image")) {
            if (decodeImagePayload(body, QDateTime(), image, nullptr)) groupImage[p[1]] = image;
        } else if (p.size() == 3 && p[2] == QLatin1String("state")) {
            Known& k = signs[p[0] + u'/' + p[1]];
            k.site = p[0];
            k.sign = p[1];
            SignState state;
            if (SignState::fromJson(body, state)) k.state = state;
        } else if (p.size() == 4 && p[2] == QLatin1String("image")) {
            Known& k = signs[p[0] + u'/' + p[1]];
            k.site = p[0];
            k.sign = p[1];
            if (decodeImagePayload(body, QDateTime(), image, nullptr)) {
                k.ownImage = image.sha256;
                k.ownPublished = image.published;
            }
        }
    });
    for (const QString& pattern :
         {QStringLiteral("/+/status"), QStringLiteral("/+/+/state"), QStringLiteral("/+/+/image/set")})
        mqtt.subscribe(topics.prefix + pattern);
    if (!connectToBroker(mqtt, o.broker, &why)) {
        printMessage(why);
        return kExitNoPort;
    }
    lastMessage.restart();
    waitUntil([&] { return lastMessage.elapsed() >= kQuietMs; }, QDeadlineTimer(kLongestGatherMs));

    QJsonArray rows;
    const bool asJson = cl.parser().isSet(json);
    if (!asJson)
        std::printf("%-25s %-8s %-13s %-13s %-5s %-16s %s\n", "SIGN", "AGENT", "APPLIED", "DESIRED", "SAME", "RESULT",
                    "CLOCK SET");
    for (const Known& k : signs) {
        // The desired image by the agent's rule: the latest of the sign's own and its groups'.
        QString desired = QString::fromLatin1(k.ownImage);
        QDateTime when = k.ownPublished;
        if (k.state)
            for (const QString& g : k.state->groups)
                if (groupImage.contains(g) && (!when.isValid() || groupImage[g].published > when)) {
                    desired = QString::fromLatin1(groupImage[g].sha256);
                    when = groupImage[g].published;
                }
        const QString applied = k.state ? k.state->appliedSha256 : QString();
        const QString agent = siteStatus.value(k.site, QStringLiteral("unknown"));
        const bool same = !desired.isEmpty() && applied == desired;
        const QString result = k.state ? k.state->result : QStringLiteral("-");
        const QString clock = k.state && k.state->clockSet.isValid()
                                  ? k.state->clockSet.toLocalTime().toString(Qt::ISODate)
                                  : QStringLiteral("-");
        if (asJson) {
            QJsonObject row;
            row[QStringLiteral("site")] = k.site;
            row[QStringLiteral("sign")] = k.sign;
            row[QStringLiteral("online")] = agent == QLatin1String("online");
            row[QStringLiteral("applied")] = applied;
            row[QStringLiteral("desired")] = desired;
            row[QStringLiteral("same")] = same;
            row[QStringLiteral("result")] = result;
            row[QStringLiteral("message")] = k.state ? k.state->message : QString();
            row[QStringLiteral("clockSet")] =
                k.state && k.state->clockSet.isValid() ? k.state->clockSet.toString(Qt::ISODate) : QString();
            rows.append(row);
            continue;
        }
        // Names, statuses and states come from other parties: nothing in them reaches the terminal
        // as a control.
        std::printf("%-25s %-8s %-13s %-13s %-5s %-16s %s\n", qPrintable(escapedForTerminal(k.site + u'/' + k.sign)),
                    qPrintable(escapedForTerminal(agent)), qPrintable(escapedForTerminal(shortSha(applied))),
                    qPrintable(escapedForTerminal(shortSha(desired))), same ? "yes" : "no",
                    qPrintable(escapedForTerminal(result)), qPrintable(clock));
        if (k.state && !k.state->message.isEmpty())
            std::printf("%-25s %s\n", "", qPrintable(escapedForTerminal(k.state->message.section(u'\n', 0, 0))));
    }
    if (asJson) std::printf("%s\n", QJsonDocument(rows).toJson(QJsonDocument::Indented).constData());
    return kExitOk;
}
