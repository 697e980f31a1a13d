/*
 * Builds a project's image, wraps it with the time of publishing and hands it over for the topic
 * of one sign or of a group. runPublish settles options, broker and target before it touches the
 * project, so a mistake on the command line is reported first. The last step is publishAndReport,
 * which gets the payload together with a PublishWait. The two predicates in it judge the signs'
 * states: about picks those that concern this image, done those that have reached their goal.
 */
#include "cli/FleetCommands.h"

#include "cli/BrokerOptions.h"
#include "cli/CliSupport.h"
#include "cli/ProjectInput.h"
#include "cli/PublishWait.h"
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
    // ok starts as true because toInt runs only when --wait is given; without the option the wait
    // is 0 seconds.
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
    // Taken once and used twice: the payload carries this time, and about compares the signs'
    // states with it.
    const QDateTime published = QDateTime::currentDateTimeUtc();
    const QByteArray payload = encodeImagePayload(code, published);
    // The hash covers the export bytes alone, not the payload around them, which also holds the
    // time.
    const QString sha = QString::fromLatin1(sha256Hex(code));

    const QString topic = group ? topics.groupImage(target.name) : topics.signImage(target.site, target.name);
    PublishWait w;
    w.what = QStringLiteral("image");
    w.waitSeconds = waitSeconds;
    w.json = cl.parser().isSet(json);
    // About the image: the attempt was for it, or the order wants it (a sign that already held it,
    // or holds it at a brightness of its own).
    w.about = [sha, published](const SignState& s) {
        // The second of slack lets in states with coarser times: published at 12:00:05.700, a
        // state stamped 12:00:05 would look older than the image, but it is later than
        // 12:00:04.700 and counts.
        return s.time >= published.addSecs(-1) &&
               (s.sha256 == sha || (s.hasDesired && QString::fromLatin1(s.desiredSource.sha256) == sha));
    };
    w.done = [](const SignState& s) {
        // Applied, reported and desired hash must all agree, with status 0 and no notice. The test
        // for an empty hash is needed because three empty ones would agree as well.
        return s.status == 0 && !s.sha256.isEmpty() && s.appliedSha256 == s.sha256 && s.sha256 == s.desiredSha256 &&
               s.notice.isEmpty();
    };
    return publishAndReport(o, topics, target, topic, payload, w);
}
