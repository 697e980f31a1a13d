/*
 * Checks a schedule file, shows or draws what holds at a moment, and keeps signs on the schedule
 * until interrupted. The first three read the file, settle the moment and answer once. The run
 * works on one event loop: each sign has a runner that says when something is due and a worker
 * that does the transfer, and both lead back to the serve lambda, which alone starts transfers.
 * The images built, the refused entries and the clock are shared by all signs of the run.
 */
#include "cli/ScheduleCommands.h"

#include "cli/CliSupport.h"
#include "cli/LinkOptions.h"
#include "cli/ProjectInput.h"
#include "cli/ScheduleFile.h"
#include "cli/SignRuns.h"
#include "core/base/AtomicFile.h"
#include "core/base/BoundedRead.h"
#include "core/fleet/ImagePayload.h"
#include "core/fleet/SchedulePayload.h"
#include "core/link/DownloadTransfer.h"
#include "core/link/LinkTarget.h"
#include "core/link/PortDiscovery.h"
#include "core/link/TransferReport.h"
#include "core/link/TransferWorker.h"
#include "core/render/DotPicture.h"
#include "core/render/PreviewRender.h"
#include "core/render/SignImageBuilder.h"
#include "core/schedule/ScheduleRunner.h"
#include "core/schedule/ScheduleTimeline.h"
#include "core/settings/FileMessages.h"
#include "core/sign/ExportFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

// A negative entry number means that nothing holds, so it must not be used as an index.
QString entryName(const Schedule& s, int entry)
{
    return entry < 0 ? QStringLiteral("(nothing)") : s.entries[entry].name;
}

// The moment of --at, or now.
bool momentOf(CommandLine& cl, const QCommandLineOption& at, const Schedule& s, QDateTime& moment)
{
    // Without --at the moment is the present, in UTC; a given time is read with the schedule's
    // zone, so the schedule has to be read before this is called.
    if (!cl.parser().isSet(at)) {
        moment = QDateTime::currentDateTimeUtc();
        return true;
    }
    const std::optional<QDateTime> m = parseScheduleMoment(cl.parser().value(at), s.zone);
    if (!m) return false;
    moment = *m;
    return true;
}

// Gathers the faults of the schedule itself and then those of building each entry's image, and
// prints them together. A file that cannot be read as a schedule ends the command earlier, with
// its faults already printed by readSchedule.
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
    QList<ScheduleFault> faults =
        checkSchedule(s, moment, QLocale(lookupText(currentLanguageSection(), QStringLiteral("LOCALE"))));
    // Each project as the sign would get it: readable, and within the sign's capacity.
    for (int i = 0; i < s.entries.size(); ++i) {
        // An entry already at fault is not built, so it is not reported a second time. With
        // entries 0, 1 and 2 and a fault on entry 1, only 0 and 2 are built. A fault with a
        // negative entry number matches none and holds nothing back.
        bool missing = false;
        for (const ScheduleFault& f : faults) missing = missing || f.entry == i;
        if (missing) continue;
        SignImage image;
        UserMessage why;
        if (!entryImage(s.entries[i], configuration, image, &why)) faults.append({i, why});
    }
    for (const ScheduleFault& f : faults) std::printf("%s\n", faultLine(path, s, f).toLocal8Bit().constData());
    if (faults.isEmpty()) std::printf("%s: no fault\n", path.toLocal8Bit().constData());
    return faults.isEmpty() ? kExitOk : kExitInputRefused;
}

// Asks the schedule for the entry at the moment and for up to five changes after it, then prints
// both as text or as one JSON object. No project is opened, so an entry can be shown here although
// its image could not be built.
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
        // When nothing holds, entry and content are null rather than left out, so a reader of the
        // JSON finds the same keys in each object.
        const auto describe = [&](const QDateTime& m, int e) {
            QJsonObject o;
            o[QStringLiteral("at")] = m.toTimeZone(s.zone).toString(Qt::ISODate);
            o[QStringLiteral("entry")] = e < 0 ? QJsonValue() : QJsonValue(s.entries[e].name);
            o[QStringLiteral("content")] = e < 0 ? QJsonValue() : QJsonValue(s.entries[e].content);
            return o;
        };
        // The present state is the top object itself, and the coming changes hang below it in
        // next.
        QJsonObject o = describe(moment, entry);
        QJsonArray next;
        for (const ScheduleChange& c : changes) next.append(describe(c.moment, c.entry));
        o[QStringLiteral("next")] = next;
        std::printf("%s", QJsonDocument(o).toJson(QJsonDocument::Indented).constData());
        return kExitOk;
    }
    // The three texts go into one arg call on purpose: Qt then fills them in a single pass, so a
    // %1 or %2 inside an entry's name is not taken for a place to fill.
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

// Finds the entry that holds, builds its image and writes it as PNG files. The folder is made only
// once the image exists, so a moment with nothing to show or a faulty entry leaves no empty folder
// behind.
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
    UserMessage why;
    if (!entryImage(s.entries[entry], configuration, image, &why)) {
        printError(faultLine(cl.positionals()[0], s, {entry, why}));
        return kExitInputRefused;
    }
    // The message data as the sign holds it, as render draws it: sign.png, and a picture a row.
    const int height = image.pixelHeight == 12 ? 12 : 16;
    // Prints its own fault, so callers only have to return. Pictures written before a failure stay
    // in the folder.
    const auto write = [&](const QByteArray& png, const QString& name) {
        FileFault fault;
        const QString target = QDir(folder).filePath(name);
        if (writeFileAtomically(target, png, &fault)) return true;
        printMessage(fileMessage(MessageKey::FileNotWritten, {target}, fault));
        return false;
    };
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder)) {
        printMessage(UserMessage(MessageKey::FileNotWritten, {folder}, QStringLiteral("the folder cannot be made")));
        return kExitInputRefused;
    }
    const DotStyle style = dotStyleFor(configuration);
    if (!write(dotGridPng(unpackMessageData(image.message.bytes, image.message.rowLengths, height), style),
               QStringLiteral("sign.png")))
        return kExitInputRefused;
    // An empty row gets no picture, and file names count from 1: row index 0 becomes row-1.png. An
    // empty row does not shift the names of those after it.
    for (int row = 0; row < kRowCount; ++row) {
        if (image.message.rowLengths[row] == 0) continue;
        if (!write(dotGridPng(unpackMessageData(image.message.bytes, image.message.rowLengths, height, row), style),
                   QStringLiteral("row-%1.png").arg(row + 1)))
            return kExitInputRefused;
    }
    std::printf("%s: %s\n", wallClockText(s, moment).toLocal8Bit().constData(),
                s.entries[entry].name.toLocal8Bit().constData());
    return kExitOk;
}

// A sign the run keeps on the schedule: what it was last given, and when it is tried again.
// Says an event on stderr, and as a JSON line on stdout with --json, in the language in force.
class RunReport {
public:
    RunReport(const Schedule& schedule, bool json)
        : m_schedule(schedule), m_json(json), m_locale(lookupText(currentLanguageSection(), QStringLiteral("LOCALE")))
    {}
    // The moment is passed in rather than read here, so that a run started with --now reports its
    // own time and not the computer's.
    void say(const QDateTime& moment, const QString& event, const UserMessage& message,
             const QJsonObject& extra = {}) const
    {
        const QString text = messageInForce(message).trimmed();
        printError(QStringLiteral("%1: %2").arg(wallClockText(m_schedule, moment, m_locale), text));
        if (!m_json) return;
        // The extra fields go in first, so time, event and text win if a caller uses one of those
        // names.
        QJsonObject o = extra;
        o[QStringLiteral("time")] = moment.toTimeZone(m_schedule.zone).toString(Qt::ISODate);
        o[QStringLiteral("event")] = event;
        o[QStringLiteral("text")] = text;
        std::printf("%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
        // Flushed at each event, since stdout to a pipe is buffered and a program reading it would
        // otherwise get the lines late.
        std::fflush(stdout);
    }

private:
    // Held by reference: the schedule must outlive the report.
    const Schedule& m_schedule;
    bool m_json;
    QLocale m_locale;
};

// One sign of a run: when it is owed something (its runner), the transfer that serves it, and
// the entry it confirmed last.
struct RunSign {
    QString port;
    ScheduleRunner* runner = nullptr;
    TransferWorker* worker = nullptr;
    // Changes only when a download succeeds, so after a failure the entry still differs from this
    // and remains owed.
    int shows = -2;    // the entry it confirmed (-2: none yet)
    // Also -2 during a clock sync; the finished handler tells the two kinds of transfer apart by
    // this sign.
    int sending = -2;  // the entry being sent
};

// Sets up the clock, the ports and one runner and worker for each sign, starts what is owed, and
// then leaves the work to the event loop until Ctrl+C. A failed transfer does not end the run: the
// runner sets the time of the next try.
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
    // The run's clock is the real one moved by a fixed offset. Started at 12:00:00 with --now
    // 17:59:50, the offset is 21,590,000 ms, and 30 seconds later the run reads 18:00:20. Without
    // --now it is 0.
    qint64 offsetMs = 0;
    if (cl.parser().isSet(now)) {
        const std::optional<QDateTime> start = parseScheduleMoment(cl.parser().value(now), s.zone);
        if (!start) return cl.usageError(QStringLiteral("--now takes a time such as 2026-12-15T17:59:50"));
        offsetMs = QDateTime::currentDateTimeUtc().msecsTo(*start);
    }
    const ScheduleRunner::Clock runClock = [offsetMs] { return QDateTime::currentDateTimeUtc().addMSecs(offsetMs); };
    const QTimeZone zone = s.zone;
    // The same moment as the run's clock, but as wall time in the schedule's zone, which may
    // differ from the computer's.
    const Clock signClock = [runClock, zone] { return runClock().toTimeZone(zone); };
    const Configuration configuration = Configuration::read();
    QStringList ports;
    if (!portsOf(cl, o, configuration, ports)) return kExitInputRefused;
    const RunReport report(s, o.runOptions(cl).json);
    catchInterrupt();

    std::map<int, SignImage> images;  // built once an entry
    std::map<int, bool> refused;      // entries that cannot be shown, said once
    // Held by pointer so that each RunSign keeps its address while the vector grows; the signal
    // handlers below keep that address.
    std::vector<std::unique_ptr<RunSign>> signs;
    QEventLoop loop;
    bool stoppedMidway = false;

    // The run's own clock: what holds, said at each change.
    ScheduleRunner schedule(runClock);
    // Starts at a value that is no entry, so the first call speaks even when nothing holds.
    int holding = -2;
    auto sayChange = [&] {
        const int entry = schedule.entryNow();
        // The runner can signal without the entry having changed; only a real change is said.
        if (entry == holding) return;
        holding = entry;
        QJsonObject extra;
        extra[QStringLiteral("entry")] = entry < 0 ? QJsonValue() : QJsonValue(s.entries[entry].name);
        report.say(runClock(), QStringLiteral("change"),
                   entry < 0 ? UserMessage(MessageKey::ScheduleEventNothing)
                             : UserMessage(MessageKey::ScheduleEventHolds, {s.entries[entry].name}),
                   extra);
    };
    QObject::connect(&schedule, &ScheduleRunner::due, &loop, sayChange);
    schedule.setSchedule(s);
    sayChange();

    // Decides what a sign is owed now and starts at most one transfer. It may be called at any
    // time: while the worker is busy it does nothing, and the finished handler calls it again, so
    // a change that falls within a transfer is not lost.
    auto serve = [&](RunSign& sign) {
        if (sign.worker->running() || interruptRequested()) return;
        // Asked afresh each time, so a sign that was busy through two changes goes straight to the
        // entry that holds now.
        const int entry = sign.runner->entryNow();
        // When nothing holds nothing is sent, and the sign keeps its last message. A sign that
        // confirmed entry 2 gets nothing more while 2 holds; a new sign, at -2, is sent entry 0 if
        // that holds.
        const bool send = entry >= 0 && entry != sign.shows && !sign.runner->waiting();
        if (send && !images.count(entry)) {
            SignImage image;
            UserMessage why;
            if (!entryImage(s.entries[entry], configuration, image, &why)) {
                // A refused entry is not stored in images, so each later call tries to build it
                // again, and a project put right during the run can still reach the signs. Only
                // the message is held to one.
                if (!refused[entry]) {
                    UserMessage event(MessageKey::ScheduleEventRefused, {s.entries[entry].name});
                    event.notes.push_back(why);
                    report.say(runClock(), QStringLiteral("refused"), event);
                }
                refused[entry] = true;
                return;
            }
            images[entry] = image;
        }
        const LinkTarget target = linkTargetFor(configuration, sign.port, QString());
        if (send) {
            sign.sending = entry;
            // A clock sync is for a sign that already shows what holds. When an entry is owed the
            // download goes instead, and it is given the clock too.
            sign.worker->start(TransferKind::Download, builtImage(images[entry]), target, signClock);
        } else if (entry == sign.shows && sign.runner->clockDue() && !sign.runner->waiting()) {
            sign.sending = -2;
            sign.worker->start(TransferKind::ClockSync, SignImageSource(), target, signClock);
        }
    };
    for (const QString& port : ports) {
        auto sign = std::make_unique<RunSign>();
        sign->port = port;
        sign->runner = new ScheduleRunner(runClock, &loop);
        sign->worker = new TransferWorker(&loop);
        RunSign* raw = sign.get();
        QObject::connect(sign->runner, &ScheduleRunner::due, &loop, [&serve, raw] { serve(*raw); });
        QObject::connect(sign->worker, &TransferWorker::finished, &loop, [&, raw](const TransferOutcome& outcome) {
            RunSign& ended = *raw;
            // A stopped transfer is neither reported nor handed to the runner as a failure, and
            // nothing new is started. Only a stopped download makes the run count as stopped
            // midway; a clock sync does not.
            if (outcome.result == LINK_STOPPED || interruptRequested()) {
                stoppedMidway = stoppedMidway || ended.sending >= 0;
                return;
            }
            const bool clockOnly = ended.sending < 0;
            // The runner must learn the outcome first: the next due time read below and the
            // waiting test in serve both rest on it.
            ended.runner->served(outcome.succeeded(), true);
            QJsonObject extra;
            extra[QStringLiteral("sign")] = ended.port;
            if (!clockOnly) {
                const QString entry = s.entries[ended.sending].name;
                extra[QStringLiteral("entry")] = entry;
                if (outcome.succeeded()) {
                    ended.shows = ended.sending;
                    report.say(runClock(), QStringLiteral("sent"),
                               UserMessage(MessageKey::ScheduleEventShows, {portNameWithoutScan(ended.port), entry}),
                               extra);
                } else {
                    // Rounded up to whole seconds, so a short wait is not said as 0: 1 ms gives 1,
                    // 29,001 ms gives 30, and 30,000 ms stays 30.
                    const qint64 waitS = (runClock().msecsTo(ended.runner->nextDue()) + 999) / 1000;
                    report.say(runClock(), QStringLiteral("failed"),
                               UserMessage(MessageKey::ScheduleEventFailed,
                                           {portNameWithoutScan(ended.port), entry,
                                            QLatin1String(transferResultWord(outcome, false)), QString::number(waitS)}),
                               extra);
                }
            }
            serve(ended);  // what holds may have changed meanwhile
        });
        sign->runner->setSchedule(s);
        signs.push_back(std::move(sign));
    }
    // The first transfers start here, once every sign is set up, without waiting for a runner to
    // signal.
    for (auto& sign : signs) serve(*sign);

    // Ctrl+C ends the run: the transfers stop before their next frame.
    QTimer interrupted;
    // The interrupt is a flag looked at every 50 ms from the loop, so workers are stopped on the
    // loop's thread. The timer stops itself first, so this is done once.
    QObject::connect(&interrupted, &QTimer::timeout, &loop, [&] {
        if (!interruptRequested()) return;
        interrupted.stop();
        for (auto& sign : signs) sign->worker->stop();
        loop.quit();
    });
    interrupted.start(50);
    loop.exec();
    // Deleted here and not left to the loop's own end, so that the end is said only when no
    // transfer is running.
    for (auto& sign : signs) delete sign->worker;  // waits for each transfer to end
    report.say(runClock(), QStringLiteral("end"), UserMessage(MessageKey::ScheduleEventEnd));
    return stoppedMidway ? kExitStopped : kExitOk;
}

}  // namespace

// With no words given, value(0) yields an empty string instead of failing, and the call ends in
// the usage line. The publish named there is not handled here: the publishing module has its own
// runSchedule for it.
int runSchedule(const QStringList& args)
{
    const QString sub = args.value(0);
    const QStringList rest = args.mid(1);
    if (sub == QLatin1String("check")) return runCheck(rest);
    if (sub == QLatin1String("show")) return runShow(rest);
    if (sub == QLatin1String("render")) return runRenderAt(rest);
    if (sub == QLatin1String("run")) return runRun(rest);
    printError(QStringLiteral("usage: lucebox-cli schedule check|show|render|run|publish FILE ..."));
    return kExitUsage;
}
