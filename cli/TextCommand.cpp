/*
 * Turns the command's text into a JSON payload and publishes it to one sign or a group over MQTT.
 * The options are checked in order: broker, target, wait, notification. The payload is then built
 * and decoded again before anything is sent, which also yields the digest by which a sign's
 * reports are recognised. A notification and a standing text differ in topic, in retention and in
 * the two tests handed to publishAndReport, one for whether a state concerns this publish and one
 * for whether the sign has finished with it.
 */
#include "cli/TextCommand.h"

#include "cli/BrokerOptions.h"
#include "cli/CliSupport.h"
#include "cli/PublishWait.h"
#include "core/fleet/TextPayload.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The payload: a JSON text as given (with its moment, unless it has one), or a plain text as the
// one row of a JSON text; a notification with its seconds and priority.
QByteArray payloadOf(const QString& text, const QDateTime& published, int seconds, std::optional<int> priority)
{
    QJsonObject o;
    // A text that opens with a brace but does not parse gives a document that is no object, so it
    // goes on as a plain text and its braces become part of the row.
    const QJsonDocument given =
        text.trimmed().startsWith(u'{') ? QJsonDocument::fromJson(text.toUtf8()) : QJsonDocument();
    if (given.isObject()) o = given.object();
    else o = QJsonDocument::fromJson(encodeTextPayload(text, published)).object();
    if (!o.contains(QStringLiteral("published")))
        o[QStringLiteral("published")] = published.toString(Qt::ISODateWithMs);
    // The options win over the same keys in a given JSON text. Without --notify, seconds is 0 and
    // a "seconds" key in the text stays as it was.
    if (seconds > 0) o[QStringLiteral("seconds")] = seconds;
    if (priority) o[QStringLiteral("priority")] = *priority;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace

int runText(const QStringList& args)
{
    CommandLine cl(QStringLiteral(
        "lucebox-cli text TEXT --broker URL --to SITE/SIGN|group/GROUP [--notify SECONDS [--priority N]]\n"
        "       [--wait SECONDS] [--json] [--user USER] [--password-file FILE] [--ca-file FILE]\n"
        "       [--cert-file FILE --key-file FILE] [--prefix PREFIX]\n"
        "TEXT is a plain text (one row) or a JSON text: {\"rows\": [{\"text\": \"...\", \"effect\": 4}], ...}"));
    const BrokerOptions brokerOptions;
    const QCommandLineOption wait(QStringLiteral("wait"), QString(), QStringLiteral("SECONDS"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption notify(QStringLiteral("notify"), QString(), QStringLiteral("SECONDS"));
    const QCommandLineOption priority(QStringLiteral("priority"), QString(), QStringLiteral("N"));
    cl.parser().addOptions({wait, json, notify, priority});
    brokerOptions.addTo(cl, true);
    if (!cl.parse(args, 1)) return cl.helped() ? kExitOk : kExitUsage;
    MqttClient::Options o;
    FleetTopics topics;
    if (const int status = brokerOptions.read(cl, o, topics); status != kExitOk) return status;
    PublishTarget target;
    if (!brokerOptions.readTarget(cl, target)) return kExitUsage;
    bool ok = true;
    const int waitSeconds = cl.parser().isSet(wait) ? cl.parser().value(wait).toInt(&ok) : 0;
    if (!ok || waitSeconds < 0) return cl.usageError(QStringLiteral("--wait is a number of seconds"));
    const bool isNotice = cl.parser().isSet(notify);
    // The check above has returned unless ok is true, so without --notify ok stays true and the
    // range test is skipped.
    const int seconds = isNotice ? cl.parser().value(notify).toInt(&ok) : 0;
    if (!ok || (isNotice && (seconds < 1 || seconds > 86400)))
        return cl.usageError(QStringLiteral("--notify is a number of seconds, 1 to 86400"));
    std::optional<int> level;
    if (cl.parser().isSet(priority)) {
        if (!isNotice) return cl.usageError(QStringLiteral("--priority goes with --notify"));
        level = cl.parser().value(priority).toInt(&ok);
        if (!ok || *level < -100 || *level > 100) return cl.usageError(QStringLiteral("--priority is -100 to 100"));
    }

    // Checked as the agent checks it, so that a text it would refuse is refused here.
    const QDateTime published = QDateTime::currentDateTimeUtc();
    const QByteArray payload = payloadOf(cl.positionals()[0], published, seconds, level);
    TextPayload text;
    UserMessage why;
    if (!decodeTextPayload(payload, text, &why)) {
        printMessage(why);
        return kExitInputRefused;
    }
    const QString sha = QString::fromLatin1(text.sha256);
    PublishWait w;
    w.what = isNotice ? QStringLiteral("notification") : QStringLiteral("text");
    // A broker hands a retained message to later subscribers too, which suits a standing text but
    // would repeat a passing notification.
    w.retained = !isNotice;
    w.waitSeconds = waitSeconds;
    w.json = cl.parser().isSet(json);
    if (isNotice) {
        w.about = [sha](const SignState& s) { return s.notice == sha; };
        w.done = [](const SignState& s) {
            // The empty test matters: without it, a state with neither digest set would compare
            // equal and count as applied.
            return s.result == QLatin1String("refused") ||
                   (s.status == 0 && !s.sha256.isEmpty() && s.appliedSha256 == s.sha256);
        };
    } else {
        w.about = [sha, published](const SignState& s) {
            // The digest alone could match an older report of the same text, so the time must fit
            // too, with one second of slack: for a text published at 12:00:05.500, a state of
            // 12:00:04.600 counts and one of 12:00:04.400 does not.
            return s.time >= published.addSecs(-1) && s.hasDesired &&
                   QString::fromLatin1(s.desiredSource.sha256) == sha;
        };
        w.done = [](const SignState& s) {
            return s.result == QLatin1String("refused") ||
                   (s.status == 0 && !s.sha256.isEmpty() && s.appliedSha256 == s.sha256 &&
                    s.sha256 == s.desiredSha256 && s.notice.isEmpty());
        };
    }
    const QString topic =
        isNotice ? (target.group ? topics.groupNotify(target.name) : topics.signNotify(target.site, target.name))
                 : (target.group ? topics.groupText(target.name) : topics.signText(target.site, target.name));
    return publishAndReport(o, topics, target, topic, payload, w);
}
