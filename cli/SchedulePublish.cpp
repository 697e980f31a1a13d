#include "cli/SchedulePublish.h"

#include "cli/BrokerOptions.h"
#include "cli/CliSupport.h"
#include "cli/ScheduleFile.h"
#include "core/fleet/ImagePayload.h"
#include "core/fleet/MqttClient.h"
#include "core/fleet/SchedulePayload.h"
#include "core/sign/ExportFile.h"

#include <QDateTime>
#include <QJsonArray>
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
    QJsonObject file = QJsonDocument::fromJson(json).object();
    QJsonArray entries = file.value(QStringLiteral("entries")).toArray();
    const Configuration configuration = Configuration::read();
    QList<QByteArray> codes;
    for (int i = 0; i < s.entries.size(); ++i) {
        SignImage image;
        if (!entryImage(s.entries[i], configuration, image, &why)) {
            printError(faultLine(path, s, {i, why}));
            return kExitInputRefused;
        }
        const QByteArray code = buildExportFile(image, QDateTime::currentDateTime());
        codes << code;
        QJsonObject entry = entries[i].toObject();
        entry.remove(QStringLiteral("project"));
        entry[QStringLiteral("image")] = QString::fromLatin1(sha256Hex(code));
        entries[i] = entry;
    }
    file[QStringLiteral("entries")] = entries;
    const QByteArray payload = encodeSchedulePayload(file, codes, QDateTime::currentDateTimeUtc());

    MqttClient mqtt(o);
    if (!connectToBroker(mqtt, o.broker, &why)) {
        printMessage(why);
        return kExitNoPort;
    }
    const QString topic =
        target.group ? topics.groupSchedule(target.name) : topics.signSchedule(target.site, target.name);
    if (!publishRetained(mqtt, topic, payload)) {
        printError(QStringLiteral("broker %1 did not take the schedule").arg(o.broker.toString()));
        return kExitLinkFailed;
    }
    return kExitOk;
}
