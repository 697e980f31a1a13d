/*
 * Carries out the schedule subcommands: check, show, render, run and publish. Each parses its
 * options, then reads the schedule file and stops if that has a fault, since the later steps index
 * its entries and use its zone. What holds at a moment comes from entryAt as an entry index,
 * negative for nothing. Sign data comes from entryImage, so checking, drawing, sending and
 * publishing work from the same build. The run command loops until interrupted: find what holds,
 * send it to the signs that lack it, set clocks, sleep.
 */
#include "cli/ScheduleCommands.h"

#include "cli/BrokerOptions.h"
#include "cli/CliSupport.h"
#include "cli/LinkOptions.h"
#include "cli/ProjectInput.h"
#include "cli/SignRuns.h"
#include "core/base/AtomicFile.h"
#include "core/base/BoundedRead.h"
#include "core/fleet/ImagePayload.h"
#include "core/fleet/SchedulePayload.h"
#include "core/link/DownloadTransfer.h"
#include "core/link/LinkTarget.h"
#include "core/link/PortDiscovery.h"
#include "core/link/TransferReport.h"
#include "core/render/DotPicture.h"
#include "core/render/PreviewRender.h"
#include "core/render/SignImageBuilder.h"
#include "core/schedule/ScheduleTimeline.h"
#include "core/sign/ExportFile.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <cstdio>
#include <map>

namespace {

// The sign image an entry shows: its project built as a download builds it, or its code.bin.
bool entryImage(const ScheduleEntry& e, const Configuration& configuration, SignImage& image, QString* why)
{
    // An image entry is read with a size limit and decoded; a project entry goes through the
    // loader and the builder further down. On false, why holds a text that callers print after the
    // entry's name, and image is not to be used.
    if (e.isImage) {
        // A code.bin as export writes it, or an image as publish sends it (its JSON envelope).
        QByteArray bytes;
        ImagePayload payload;
        if (!readBoundedFile(e.content, kLargestImagePayload, QStringLiteral("an image"), bytes, why) ||
            !decodeImagePayload(bytes, QDateTime::currentDateTimeUtc(), payload, why)) {
            *why = QStringLiteral("%1: %2").arg(e.content, *why);
            return false;
        }
        image = payload.image;
        return true;
    }
    ProjectInput input;
    UserMessage message;
    // One message serves both steps: the || stops at the first failure, so message holds the
    // reason of the step that failed.
    if (!loadProjectInput(e.content, configuration, input, &message) ||
        !buildSignImage(input.table, input.logoImages, image, &message)) {
        *why = messageInForce(message).trimmed();
        return false;
    }
    // A project can build without an error and still have nothing to show. That is refused here,
    // so such a project is never sent to a sign as if it were content.
    if (image.isEmpty()) {
        *why = QStringLiteral("%1 shows nothing").arg(e.content);
        return false;
    }
    return true;
}

// Takes entryAt's result as it is; a negative index must not reach s.entries.
QString entryName(const Schedule& s, int entry)
{
    return entry < 0 ? QStringLiteral("(nothing)") : s.entries[entry].name;
}

// Reads the schedule; prints its faults and returns false when it has any.
bool readSchedule(const QString& path, Schedule& schedule, QByteArray* json = nullptr)
{
    QList<ScheduleFault> faults;
    // The schedule is filled before any fault is printed, because a fault tied to an entry is
    // named through schedule.entries. json is passed on for runPublishSchedule, which edits the
    // file's own JSON.
    schedule = readScheduleFile(path, faults, json);
    for (const ScheduleFault& f : faults)
        printError(f.entry >= 0 ? QStringLiteral("%1: %2: %3").arg(path, schedule.entries[f.entry].name, f.text)
                                : QStringLiteral("%1: %2").arg(path, f.text));
    return faults.isEmpty();
}

// The moment of --at, or now.
bool momentOf(CommandLine& cl, const QCommandLineOption& at, const Schedule& s, QDateTime& moment)
{
    if (!cl.parser().isSet(at)) {
        moment = QDateTime::currentDateTimeUtc();
        return true;
    }
    // The text is read against the schedule's zone, so the schedule must be loaded before this is
    // called. False means that --at could not be parsed; callers turn it into a usage error.
    const std::optional<QDateTime> m = parseScheduleMoment(cl.parser().value(at), s.zone);
    if (!m) return false;
    moment = *m;
    return true;
}

// Faults come in two rounds: checkSchedule judges the schedule as of the moment, then the entries
// it did not fault are built. These findings go to stdout, while a fault in reading the file has
// already ended the command through printError.
int runCheck(const QStringList& args)
{
    CommandLine cl(QStringLiteral("lucebox-cli schedule check FILE [--at ISO-TIME]"));
    const QCommandLineOption at(QStringLiteral("at"), QString(), QStringLiteral("ISO-TIME"));
    cl.parser().addOption(at);
    if (!cl.parse(args, 1)) return cl.helped() ? kExitOk : kExitUsage;
    const QString path = cl.positionals()[0];
    Schedule s;
    if (!readSchedule(path, s)) return kExitInputRefused;
    QDateTime moment;
    if (!momentOf(cl, at, s, moment))
        return cl.usageError(QStringLiteral("--at takes a time such as 2026-12-15T08:00"));
    const Configuration configuration = Configuration::read();
    QList<ScheduleFault> faults = checkSchedule(s, moment);
    // Each project as the sign would get it: readable, and within the sign's capacity.
    for (int i = 0; i < s.entries.size(); ++i) {
        // An entry that already has a fault is not built, so it is not listed a second time for
        // the same cause. With three entries and a fault on entry 1, entries 0 and 2 are built. A
        // fault of the whole file has a negative index and holds back no entry.
        bool missing = false;
        for (const ScheduleFault& f : faults) missing = missing || f.entry == i;
        if (missing) continue;
        SignImage image;
        QString why;
        if (!entryImage(s.entries[i], configuration, image, &why)) faults.append({i, why});
    }
    for (const ScheduleFault& f : faults)
        std::printf("%s\n", (f.entry >= 0 ? QStringLiteral("%1: %2: %3").arg(path, s.entries[f.entry].name, f.text)
                                          : QStringLiteral("%1: %2").arg(path, f.text))
                                .toLocal8Bit()
                                .constData());
    if (faults.isEmpty()) std::printf("%s: no fault\n", path.toLocal8Bit().constData());
    return faults.isEmpty() ? kExitOk : kExitInputRefused;
}

// Only the timeline is worked out here. No entry is built, so one whose project would be refused
// is still shown by name.
int runShow(const QStringList& args)
{
    CommandLine cl(QStringLiteral("lucebox-cli schedule show FILE [--at ISO-TIME] [--json]"));
    const QCommandLineOption at(QStringLiteral("at"), QString(), QStringLiteral("ISO-TIME"));
    const QCommandLineOption json(QStringLiteral("json"));
    cl.parser().addOptions({at, json});
    if (!cl.parse(args, 1)) return cl.helped() ? kExitOk : kExitUsage;
    Schedule s;
    if (!readSchedule(cl.positionals()[0], s)) return kExitInputRefused;
    QDateTime moment;
    if (!momentOf(cl, at, s, moment))
        return cl.usageError(QStringLiteral("--at takes a time such as 2026-12-15T08:00"));
    const int entry = entryAt(s, moment);
    const QList<ScheduleChange> changes = changesAfter(s, moment, 5);
    if (cl.parser().isSet(json)) {
        // Serves both the moment asked about and each later change, so they share the same three
        // fields. When nothing holds, entry and content are JSON null rather than left out, so a
        // reader can count on the keys.
        const auto describe = [&](const QDateTime& m, int e) {
            QJsonObject o;
            o[QStringLiteral("at")] = m.toTimeZone(s.zone).toString(Qt::ISODate);
            o[QStringLiteral("entry")] = e < 0 ? QJsonValue() : QJsonValue(s.entries[e].name);
            o[QStringLiteral("content")] = e < 0 ? QJsonValue() : QJsonValue(s.entries[e].content);
            return o;
        };
        // The moment's own answer is the top object, and the changes after it hang below it in
        // next, which is an empty array when there are none.
        QJsonObject o = describe(moment, entry);
        QJsonArray next;
        for (const ScheduleChange& c : changes) next.append(describe(c.moment, c.entry));
        o[QStringLiteral("next")] = next;
        std::printf("%s", QJsonDocument(o).toJson(QJsonDocument::Indented).constData());
        return kExitOk;
    }
    // Paths are shortened relative to the current folder for people to read; the JSON above keeps
    // them as the schedule holds them.
    const auto line = [&](const QDateTime& m, int e) {
        return QStringLiteral("%1  %2%3")
            .arg(wallClockText(s, m), entryName(s, e),
                 e < 0 ? QString()
                       : QStringLiteral(" (%1)").arg(QDir::current().relativeFilePath(s.entries[e].content)));
    };
    std::printf("%s\n", line(moment, entry).toLocal8Bit().constData());
    if (!changes.isEmpty()) std::printf("next:\n");
    for (const ScheduleChange& c : changes) std::printf("  %s\n", line(c.moment, c.entry).toLocal8Bit().constData());
    return kExitOk;
}

// The entry is found and built before the folder is made, so a moment when nothing holds, or an
// entry that cannot be built, leaves the disk untouched.
int runRenderAt(const QStringList& args)
{
    CommandLine cl(QStringLiteral("lucebox-cli schedule render FILE --at ISO-TIME --out FOLDER"));
    const QCommandLineOption at(QStringLiteral("at"), QString(), QStringLiteral("ISO-TIME"));
    const QCommandLineOption out(QStringLiteral("out"), QString(), QStringLiteral("FOLDER"));
    cl.parser().addOptions({at, out});
    if (!cl.parse(args, 1)) return cl.helped() ? kExitOk : kExitUsage;
    const QString folder = cl.parser().value(out);
    if (folder.isEmpty()) return cl.usageError(QStringLiteral("--out names the folder to draw into"));
    Schedule s;
    if (!readSchedule(cl.positionals()[0], s)) return kExitInputRefused;
    QDateTime moment;
    if (!momentOf(cl, at, s, moment))
        return cl.usageError(QStringLiteral("--at takes a time such as 2026-12-15T08:00"));
    const int entry = entryAt(s, moment);
    if (entry < 0) {
        printError(QStringLiteral("nothing holds at %1").arg(wallClockText(s, moment)));
        return kExitInputRefused;
    }
    const Configuration configuration = Configuration::read();
    SignImage image;
    QString why;
    if (!entryImage(s.entries[entry], configuration, image, &why)) {
        printError(QStringLiteral("%1: %2").arg(s.entries[entry].name, why));
        return kExitInputRefused;
    }
    // The message data as the sign holds it, as render draws it: sign.png, and a picture a row.
    const int height = image.pixelHeight == 12 ? 12 : 16;
    // The PNG is encoded in memory first, so a failed encoding never reaches the target file. In
    // that case reason stays empty, and the message names just the target.
    const auto write = [&](const QImage& picture, const QString& name) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QString reason;
        const QString target = QDir(folder).filePath(name);
        if (picture.save(&buffer, "PNG") && writeFileAtomically(target, png, &reason)) return true;
        printMessage(UserMessage(MessageKey::FileNotWritten, {target}, reason));
        return false;
    };
    if (!QDir().mkpath(folder)) {
        printMessage(UserMessage(MessageKey::FileNotWritten, {folder}, QStringLiteral("the folder cannot be made")));
        return kExitInputRefused;
    }
    const DotStyle style = dotStyleFor(configuration);
    if (!write(paintDotGrid(unpackMessageData(image.message.bytes, image.message.rowLengths, height), style),
               QStringLiteral("sign.png")))
        return kExitInputRefused;
    // Rows without data get no picture, and the file number follows the row's place, counted from
    // one. With only rows 0 and 2 filled, the files are row-1.png and row-3.png.
    for (int row = 0; row < kRowCount; ++row) {
        if (image.message.rowLengths[row] == 0) continue;
        if (!write(paintDotGrid(unpackMessageData(image.message.bytes, image.message.rowLengths, height, row), style),
                   QStringLiteral("row-%1.png").arg(row + 1)))
            return kExitInputRefused;
    }
    std::printf("%s: %s\n", wallClockText(s, moment).toLocal8Bit().constData(),
                s.entries[entry].name.toLocal8Bit().constData());
    return kExitOk;
}

// A sign the run keeps on the schedule: what it was last given, and when it is tried again.
struct ScheduledSign {
    QString port;
    int shows = -2;     // the entry it was given (-2: none yet)
    QDateTime retryAt;  // after a failure
    // Invalid until a first download succeeds; until then the daily clock setting leaves the sign
    // out.
    QDateTime clockSetAt;
};

// Says an event on stderr, and as a JSON line on stdout with --json.
class RunReport {
public:
    // The schedule is held by reference, for its zone, so it must outlive the report.
    RunReport(const Schedule& schedule, bool json) : m_schedule(schedule), m_json(json) {}
    void say(const QDateTime& moment, const QString& event, const QString& text, const QJsonObject& extra = {}) const
    {
        printError(QStringLiteral("%1: %2").arg(wallClockText(m_schedule, moment), text));
        if (!m_json) return;
        // The extra fields go in first, so time, event and text win over a field of the same name.
        QJsonObject o = extra;
        o[QStringLiteral("time")] = moment.toTimeZone(m_schedule.zone).toString(Qt::ISODate);
        o[QStringLiteral("event")] = event;
        o[QStringLiteral("text")] = text;
        std::printf("%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
        // Output to a pipe or a file is buffered in blocks; the flush lets a reader see each event
        // when it happens.
        std::fflush(stdout);
    }

private:
    const Schedule& m_schedule;
    bool m_json;
};

// Keeps the signs on what holds until it is interrupted. Three things carry over from turn to
// turn: signs, with each sign's last entry and times; images, the built data by entry index; and
// holding, the entry last reported. The schedule file is read once, so an edit to it takes effect
// with the next run.
int runRun(const QStringList& args)
{
    CommandLine cl(QStringLiteral("lucebox-cli schedule run FILE [--port PORT]... [--ports-file FILE] [--json] "
                                  "[--now ISO-TIME]"));
    LinkOptions o;
    o.addTo(cl);
    // For trying a schedule: the run's clock starts at this moment and runs on from there.
    const QCommandLineOption now(QStringLiteral("now"), QString(), QStringLiteral("ISO-TIME"));
    cl.parser().addOption(now);
    if (!cl.parse(args, 1)) return cl.helped() ? kExitOk : kExitUsage;
    Schedule s;
    if (!readSchedule(cl.positionals()[0], s)) return kExitInputRefused;
    qint64 offsetMs = 0;
    if (cl.parser().isSet(now)) {
        const std::optional<QDateTime> start = parseScheduleMoment(cl.parser().value(now), s.zone);
        if (!start) return cl.usageError(QStringLiteral("--now takes a time such as 2026-12-15T17:59:50"));
        // Only the distance from the real clock is kept. A start one hour ahead gives 3600000 ms,
        // which clock adds to every reading, so time then passes at its normal speed. Without
        // --now the distance is 0.
        offsetMs = QDateTime::currentDateTimeUtc().msecsTo(*start);
    }
    const auto clock = [offsetMs] { return QDateTime::currentDateTimeUtc().addMSecs(offsetMs); };
    const Configuration configuration = Configuration::read();
    QStringList ports;
    if (!portsOf(cl, o, configuration, ports)) return kExitInputRefused;
    SignRunOptions options = o.runOptions(cl);
    // runOnSigns stays quiet because the loop below reports each sign itself. json may still be
    // set in options, but runOnSigns looks at it only when report is true.
    options.report = false;
    options.showProgress = false;
    const RunReport report(s, options.json);
    // Set before the first turn, so that Ctrl+C while an image is being built or during the sleep
    // also ends the loop in order, with its closing report.
    catchInterrupt();

    std::vector<ScheduledSign> signs;
    for (const QString& port : ports) signs.push_back({port, -2, QDateTime(), QDateTime()});
    std::map<int, SignImage> images;  // built once an entry
    // No entry has the index -2, so an entry that holds at the start is reported as a change on
    // the first turn.
    int holding = -2;
    bool stoppedMidway = false;
    const int kRetrySeconds = 10;  // a sign that is away is cheap to ask again

    while (!interruptRequested()) {
        const QDateTime moment = clock();
        const int entry = entryAt(s, moment);
        // Only the report hangs on this change. What to send is worked out from each sign's own
        // shows, so a sign that failed stays due after the change has been announced.
        if (entry != holding) {
            holding = entry;
            QJsonObject extra;
            extra[QStringLiteral("entry")] = entry < 0 ? QJsonValue() : QJsonValue(s.entries[entry].name);
            report.say(moment, QStringLiteral("change"),
                       entry < 0 ? QStringLiteral("nothing holds; the signs keep what they show")
                                 : QStringLiteral("%1 holds").arg(s.entries[entry].name),
                       extra);
        }
        // The signs that do not show what holds (and are not waiting to be tried again).
        QStringList due;
        // With entry 1 holding, a sign whose shows is 1 is left alone, while one with 0 or -2 is
        // due unless its retryAt is still ahead. When nothing holds, no sign is due, and the signs
        // keep what they have.
        for (const ScheduledSign& sign : signs)
            if (entry >= 0 && sign.shows != entry && (!sign.retryAt.isValid() || sign.retryAt <= moment))
                due << sign.port;
        // A built image is kept for the whole run, so a project edited meanwhile is not read again
        // once its entry has been built. A failed build is not kept, which lets a corrected
        // project be picked up on a later try.
        if (!due.isEmpty() && !images.count(entry)) {
            SignImage image;
            QString why;
            if (!entryImage(s.entries[entry], configuration, image, &why)) {
                report.say(moment, QStringLiteral("refused"),
                           QStringLiteral("%1 cannot be shown: %2").arg(s.entries[entry].name, why));
                // All signs wait, due or not, since the entry cannot be built for any of them.
                // Clearing due skips the sending below, where images[entry] would otherwise create
                // an empty image under this index and count as built from then on.
                for (ScheduledSign& sign : signs) sign.retryAt = moment.addSecs(kRetrySeconds);
                due.clear();
            } else {
                images[entry] = image;
            }
        }
        if (!due.isEmpty()) {
            const SignImage& image = images[entry];
            const QTimeZone zone = s.zone;
            SignWork work;
            work.image = builtImage(image);
            // The sign gets the run's time, shifted by --now, in the schedule's zone. clock is
            // captured by reference, which holds because runOnSigns returns only after its
            // transfers have ended.
            work.clock = [&clock, zone] { return clock().toTimeZone(zone); };
            std::vector<TransferOutcome> results;
            runOnSigns(due, options, work, configuration, &results);
            std::map<QString, TransferOutcome> outcomes;
            for (qsizetype i = 0; i < due.size(); ++i) outcomes[due[i]] = results[std::size_t(i)];
            for (ScheduledSign& sign : signs) {
                const auto found = outcomes.find(sign.port);
                // A sign that was not due has no outcome and keeps its state.
                if (found == outcomes.end()) continue;
                QJsonObject extra;
                extra[QStringLiteral("sign")] = sign.port;
                extra[QStringLiteral("entry")] = s.entries[entry].name;
                if (found->second.succeeded()) {
                    sign.shows = entry;
                    sign.retryAt = QDateTime();
                    // Read again rather than taken from moment, since the transfers may have taken
                    // a while. The day until the next clock setting is counted from here.
                    sign.clockSetAt = clock();
                    report.say(clock(), QStringLiteral("sent"),
                               QStringLiteral("%1 shows %2").arg(portNameWithoutScan(sign.port), s.entries[entry].name),
                               extra);
                } else if (interruptRequested()) {
                    // An unsuccessful transfer with a stop pending counts as stopped, not as
                    // failed: no retry is planned, and the run ends with kExitStopped. Signs that
                    // had finished by then are still reported as sent.
                    stoppedMidway = true;
                } else {
                    // Counted from the end of the attempt, so a transfer that itself took longer
                    // than the wait is still followed by a full pause.
                    sign.retryAt = clock().addSecs(kRetrySeconds);
                    report.say(clock(), QStringLiteral("failed"),
                               QStringLiteral("%1 did not take %2 (%3); tried again in %4 s")
                                   .arg(portNameWithoutScan(sign.port), s.entries[entry].name,
                                        QLatin1String(transferResultWord(found->second, false)))
                                   .arg(kRetrySeconds),
                               extra);
                }
            }
        }
        // The clocks once a day (a download sets them too).
        QStringList clocks;
        // A clock set at 08:00 is due again at 08:00 the next day. A download in between renews
        // clockSetAt and so puts this off.
        for (const ScheduledSign& sign : signs)
            if (sign.clockSetAt.isValid() && sign.clockSetAt.addDays(1) <= clock()) clocks << sign.port;
        if (!clocks.isEmpty()) {
            const QTimeZone zone = s.zone;
            SignWork work;
            work.kind = TransferKind::ClockSync;
            work.clock = [&clock, zone] { return clock().toTimeZone(zone); };
            runOnSigns(clocks, options, work, configuration);
            for (ScheduledSign& sign : signs)
                if (clocks.contains(sign.port)) sign.clockSetAt = clock();
        }

        // Sleep until the next change, the next retry or the next clock, a minute at most.
        QDateTime wake = clock().addSecs(60);
        // The earliest moment wins: with a change 45 s away and a retry 10 s away, the loop turns
        // again after 10 s. Changes are looked up from the present clock, as sending may have
        // taken it well past moment. The wait itself goes in steps of 50 ms, so an interrupt is
        // noticed soon.
        const QList<ScheduleChange> next = changesAfter(s, clock(), 1, 2);
        if (!next.isEmpty()) wake = std::min(wake, next.first().moment);
        for (const ScheduledSign& sign : signs) {
            if (sign.retryAt.isValid()) wake = std::min(wake, sign.retryAt);
            if (sign.clockSetAt.isValid()) wake = std::min(wake, sign.clockSetAt.addDays(1));
        }
        while (!interruptRequested() && clock() < wake) QThread::msleep(50);
    }
    report.say(clock(), QStringLiteral("end"), QStringLiteral("the schedule run ends (Ctrl+C)"));
    return stoppedMidway ? kExitStopped : kExitOk;
}

}  // namespace

namespace {

// Sends the schedule and the images of its entries as one message. Every entry is built before the
// broker is contacted, so one that cannot be built refuses the whole schedule and leaves what the
// topic holds as it was.
int runPublishSchedule(const QStringList& args)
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
    QString why;
    // The file's own JSON is edited instead of being written anew from s, so fields not touched
    // here go out as they were. The loop below pairs entries[i] with s.entries[i], so both lists
    // must keep the same order and length.
    QJsonObject file = QJsonDocument::fromJson(json).object();
    QJsonArray entries = file.value(QStringLiteral("entries")).toArray();
    const Configuration configuration = Configuration::read();
    QList<QByteArray> codes;
    for (int i = 0; i < s.entries.size(); ++i) {
        SignImage image;
        if (!entryImage(s.entries[i], configuration, image, &why)) {
            printError(QStringLiteral("%1: %2: %3").arg(path, s.entries[i].name, why));
            return kExitInputRefused;
        }
        // One build serves both codes and the hash, so the hash names exactly the bytes that
        // travel.
        const QByteArray code = buildExportFile(image, QDateTime::currentDateTime());
        codes << code;
        QJsonObject entry = entries[i].toObject();
        // Both kinds of entry leave in the same form: project is dropped, and image is set to the
        // hash, replacing any value an image entry had there.
        entry.remove(QStringLiteral("project"));
        entry[QStringLiteral("image")] = QString::fromLatin1(sha256Hex(code));
        entries[i] = entry;
    }
    file[QStringLiteral("entries")] = entries;
    const QByteArray payload = encodeSchedulePayload(file, codes, QDateTime::currentDateTimeUtc());

    MqttClient mqtt(o);
    if (!connectToBroker(mqtt, o.broker, &why)) {
        printError(why);
        return kExitNoPort;
    }
    const QString topic =
        target.group ? topics.groupSchedule(target.name) : topics.signSchedule(target.site, target.name);
    // The broker keeps a retained message and hands it to later subscribers, so a receiver that is
    // offline now still gets the schedule when it connects.
    if (!publishRetained(mqtt, topic, payload)) {
        printError(QStringLiteral("broker %1 did not take the schedule").arg(o.broker.toString()));
        return kExitLinkFailed;
    }
    return kExitOk;
}

}  // namespace

// Each subcommand gets the arguments without its own name. With no arguments value(0) is an empty
// string, so a bare call ends at the usage text just as an unknown word does.
int runSchedule(const QStringList& args)
{
    const QString sub = args.value(0);
    const QStringList rest = args.mid(1);
    if (sub == QLatin1String("check")) return runCheck(rest);
    if (sub == QLatin1String("show")) return runShow(rest);
    if (sub == QLatin1String("render")) return runRenderAt(rest);
    if (sub == QLatin1String("run")) return runRun(rest);
    if (sub == QLatin1String("publish")) return runPublishSchedule(rest);
    printError(QStringLiteral("usage: lucebox-cli schedule check|show|render|run|publish FILE ..."));
    return kExitUsage;
}
