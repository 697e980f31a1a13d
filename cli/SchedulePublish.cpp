/*
 * Builds one payload from a schedule file and the images of its entries, then leaves it with the
 * broker as a retained message. Options, schedule and images are dealt with before the connection
 * is opened, so a faulty entry ends the command with nothing sent. It does not wait for a sign:
 * success means that the broker took the message.
 */
#include "cli/SchedulePublish.h"

#include "cli/BrokerOptions.h"
#include "cli/CliSupport.h"
#include "cli/ScheduleFile.h"
#include "core/fleet/ImagePayload.h"
#include "core/fleet/MqttClient.h"
#include "core/fleet/SchedulePayload.h"
#include "core/sign/ExportFile.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

int runSchedulePublish(const QStringList& args)
{
    CommandLine cl(
        QStringLiteral("lucebox-cli schedule publish FILE --broker URL --to SITE/SIGN|group/GROUP\n"
                       "       [--user USER] [--password-file FILE] [--ca-file FILE] [--cert-file FILE --key-file FILE]"
                       " [--prefix PREFIX]"));
    const BrokerOptions brokerOptions;
    brokerOptions.addTo(cl, true);
    if (!cl.parse(args, 1)) return cl.helped() ? kExitOk : kExitUsage;
    MqttClient::Options o;
    FleetTopics topics;
    if (const int status = brokerOptions.read(cl, o, topics); status != kExitOk) return status;
    PublishTarget target;
    if (!brokerOptions.readTarget(cl, target)) return kExitUsage;

    // The schedule as its file says, each entry's project or image replaced by its code.bin's
    // SHA-256; the images travel with it.
    const QString path = cl.positionals()[0];
    Schedule s;
    QByteArray json;
    if (!readSchedule(path, s, &json)) return kExitInputRefused;
    UserMessage why;
    const Configuration configuration = Configuration::read();
    // Called back with an entry's number while the payload is built; the bound check keeps a
    // number beyond the parsed entries from reading past the list.
    auto codeOf = [&](int i, QByteArray& code, UserMessage* fault) {
        SignImage image;
        if (i >= s.entries.size() || !entryImage(s.entries[i], configuration, image, fault)) return false;
        code = buildExportFile(image, QDateTime::currentDateTime());
        return true;
    };
    QByteArray payload;
    // A result of 0 or more is the number of the failed entry, so 0 is a fault in the first one
    // and a negative result is success.
    if (const int failed = schedulePayloadOf(QJsonDocument::fromJson(json).object(), codeOf,
                                             QDateTime::currentDateTimeUtc(), payload, &why);
        failed >= 0) {
        printError(faultLine(path, s, {failed, why}));
        return kExitInputRefused;
    }

    MqttClient mqtt(o);
    if (!connectToBroker(mqtt, o.broker, &why)) {
        printMessage(why);
        return kExitNoPort;
    }
    const QString topic =
        target.group ? topics.groupSchedule(target.name) : topics.signSchedule(target.site, target.name);
    // Retained, so an agent that subscribes later still gets it; the next schedule on the same
    // topic replaces it.
    if (!publishRetained(mqtt, topic, payload)) {
        printError(QStringLiteral("broker %1 did not take the schedule").arg(o.broker.toString()));
        return kExitLinkFailed;
    }
    return kExitOk;
}
