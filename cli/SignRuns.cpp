/*
 * Runs one kind of transfer on one sign or many, and turns the outcomes into output and an exit
 * status. Each sign has a SignRun: hooks write its progress and failure during the transfer, and
 * its outcome is stored at the end. A single sign runs on the calling thread; several go to the
 * shared TransferService while the caller draws progress and waits. Ctrl+C sets a process-wide
 * flag, which each transfer's pump hook turns into a stop request. Results are printed only after
 * every run has ended.
 */
#include "cli/SignRuns.h"

#include "cli/CliSupport.h"
#include "core/base/OpenFileLimit.h"
#include "core/link/PortDiscovery.h"
#include "core/link/TransferReport.h"
#include "core/link/TransferService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace {

// Set by the signal handler and read by the threads doing transfers, hence atomic. Nothing sets it
// back, so after one interrupt later transfers are asked to stop too.
std::atomic<bool> g_interrupted{false};

// Only stores the flag, because little else is allowed inside a signal handler; the pump hooks do
// the rest.
void onInterrupt(int) { g_interrupted = true; }

// Held while trace lines and the progress board are written, so that output from several threads
// does not mix.
std::mutex g_stderr;

void traceFrame(bool outgoing, QByteArrayView bytes, const QString& prefix)
{
    std::lock_guard<std::mutex> lock(g_stderr);
    std::fprintf(stderr, "%s%s %s\n", prefix.toLocal8Bit().constData(), outgoing ? ">" : "<",
                 bytes.toByteArray().toHex(' ').toUpper().constData());
}

QByteArray progressBar(int position, int width)
{
    // The division rounds down: position 45 at width 30 gives 13 marks and 17 dashes, and the bar
    // is full only at 100. The clamp keeps both counts from going negative.
    const int filled = std::clamp(position, 0, 100) * width / 100;
    return '[' + QByteArray(filled, '#') + QByteArray(width - filled, '-') + ']';
}

// One sign's run.
struct SignRun {
    QString port;
    QString name;
    StopToken stop;
    // Atomic because the board reads progress and done while a transfer thread writes them.
    std::atomic<int> progress{0};
    std::atomic<bool> done{false};
    TransferOutcome outcome;
    std::optional<UserMessage> failure;  // the link's failure, when it reported one
};

const char* resultWord(const TransferOutcome& o, bool interrupted) { return transferResultWord(o, interrupted); }

// A refusal comes first. The link's failure counts only if the transfer did not succeed, so one
// reported along the way to a success is not shown. Empty means there is nothing to say.
QString failureText(const SignRun& run)
{
    if (run.outcome.kind == TransferOutcome::Refused) return messageInForce(run.outcome.refusal);
    if (!run.outcome.succeeded() && run.failure) return messageInForce(*run.failure);
    return QString();
}

// 12 frames without a retry give "12"; with one retry "12 (1 retry)", with three "12 (3 retries)".
QString attemptsText(const TransferOutcome& o)
{
    if (o.retries == 0) return QString::number(o.framesWritten);
    return QStringLiteral("%1 (%2 %3)").arg(o.framesWritten).arg(o.retries).arg(o.retries == 1 ? "retry" : "retries");
}

void printTable(const std::vector<std::unique_ptr<SignRun>>& runs, bool interrupted)
{
    // Starts at the length of the heading SIGN, so short names do not push the columns out of
    // line.
    int nameWidth = 4;
    for (const auto& r : runs) nameWidth = std::max<int>(nameWidth, int(r->name.size()));
    auto row = [&](const QString& a, const QString& b, const QString& c, const QString& d) {
        std::printf("%s  %-16s %-14s %s\n", a.leftJustified(nameWidth).toLocal8Bit().constData(),
                    b.toLocal8Bit().constData(), c.toLocal8Bit().constData(), d.toLocal8Bit().constData());
    };
    row(QStringLiteral("SIGN"), QStringLiteral("RESULT"), QStringLiteral("ATTEMPTS"), QStringLiteral("TIME"));
    for (const auto& r : runs)
        row(r->name, QString::fromLatin1(resultWord(r->outcome, interrupted)), attemptsText(r->outcome),
            QStringLiteral("%1 s").arg(double(r->outcome.elapsedMs) / 1000.0, 0, 'f', 2));
    // The table goes out before the reasons are printed, so the two do not swap places when they
    // share a terminal.
    std::fflush(stdout);
    for (const auto& r : runs)
        if (const QString why = failureText(*r); !why.isEmpty()) printError(QStringLiteral("%1: %2").arg(r->name, why));
}

// Gives an array even for a single sign, and puts each failure text in its object, so a reader
// finds everything in one place.
void printJson(const std::vector<std::unique_ptr<SignRun>>& runs, bool interrupted)
{
    QJsonArray array;
    for (const auto& r : runs) {
        QJsonObject o;
        o[QStringLiteral("sign")] = r->name;
        o[QStringLiteral("port")] = r->port;
        o[QStringLiteral("result")] = QString::fromLatin1(resultWord(r->outcome, interrupted));
        o[QStringLiteral("status")] = exitStatusOf(r->outcome, interrupted);
        o[QStringLiteral("frames")] = r->outcome.framesWritten;
        o[QStringLiteral("retries")] = r->outcome.retries;
        o[QStringLiteral("seconds")] = double(r->outcome.elapsedMs) / 1000.0;
        o[QStringLiteral("message")] = failureText(*r);
        array.append(o);
    }
    const QByteArray text = QJsonDocument(array).toJson(QJsonDocument::Indented);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

// The progress of several signs, a line each, redrawn in place on the terminal.
class ProgressBoard {
public:
    explicit ProgressBoard(const std::vector<std::unique_ptr<SignRun>>& runs) : m_runs(runs)
    {
        for (const auto& r : m_runs) m_width = std::max<int>(m_width, int(r->name.size()));
    }
    void draw(bool again)
    {
        std::lock_guard<std::mutex> lock(g_stderr);
        // Moves the cursor up one line for each sign, back to the top of the board. The first
        // drawing must not do this, or it would overwrite what stood above.
        if (again) std::fprintf(stderr, "\x1b[%zuA", m_runs.size());
        for (const auto& r : m_runs)
            std::fprintf(stderr, "\r%s %s %3d%%%s\x1b[K\n", r->name.leftJustified(m_width).toLocal8Bit().constData(),
                         progressBar(r->progress, 30).constData(), int(r->progress), r->done ? " done" : "");
        std::fflush(stderr);
    }

private:
    const std::vector<std::unique_ptr<SignRun>>& m_runs;
    int m_width = 0;
};

}  // namespace

int exitStatusOf(const TransferOutcome& outcome, bool interrupted) { return transferStatus(outcome, interrupted); }

// Ctrl+C acts as Stop: every sign's transfer is asked to stop where it dispatches events.
void catchInterrupt()
{
    // The flags stay zero, so without SA_RESTART a blocking system call can return early on the
    // signal instead of holding up the stop.
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool interruptRequested() { return g_interrupted; }

int runOnSigns(const QStringList& ports, const SignRunOptions& options, const SignWork& signWork,
               const Configuration& configuration, std::vector<TransferOutcome>* outcomes)
{
    catchInterrupt();
    // Every sign holds a line at once: the soft limit of open files (often 1024) is raised as far
    // as the system allows, and a run that would still not fit is refused before any sign is.
    const qint64 openFiles = raiseOpenFileLimit();
    // A negative limit skips this check.
    if (openFiles >= 0 && openFilesNeededFor(ports.size()) > openFiles) {
        printError(QStringLiteral("%1 signs at once need about %2 open files, but this process may open %3 "
                                  "(the hard limit of ulimit -n): program them in smaller groups, or raise the limit")
                       .arg(ports.size())
                       .arg(openFilesNeededFor(ports.size()))
                       .arg(openFiles));
        return kExitNoPort;
    }
    const bool single = ports.size() == 1;
    // Trace lines go to stderr as well and would break up a bar that is redrawn in place, so
    // tracing turns the bars off.
    const bool terminal = options.showProgress && isatty(STDERR_FILENO) && !options.trace;
    std::vector<std::unique_ptr<SignRun>> runs;
    for (const QString& port : ports) {
        // Allocated one by one: a SignRun holds atomics and cannot be moved, and the hooks keep
        // references to it that must stay good while the vector grows.
        auto run = std::make_unique<SignRun>();
        run->port = port;
        run->name = portNameWithoutScan(port);
        runs.push_back(std::move(run));
    }

    auto hooksFor = [&](SignRun& run, const std::function<void(int)>& showProgress) {
        LinkHooks hooks;
        hooks.pump = [&run] {
            if (g_interrupted) run.stop.requestStop();
        };
        hooks.progress = [&run, showProgress](int position) {
            run.progress = position;
            if (showProgress) showProgress(position);
        };
        hooks.reportFailure = [&run](const UserMessage& failure) { run.failure = failure; };
        if (options.trace) {
            const QString prefix = single ? QString() : run.name + QStringLiteral(": ");
            hooks.trace = [prefix](bool outgoing, QByteArrayView bytes) { traceFrame(outgoing, bytes, prefix); };
        }
        return hooks;
    };
    auto ended = [](SignRun& run, const TransferOutcome& outcome) {
        run.outcome = outcome;
        // Only a transfer that finished with LINK_OK is raised to 100; otherwise the bar stays at
        // the last position reported.
        if (outcome.kind == TransferOutcome::Finished && outcome.result == LINK_OK) run.progress = 100;
        run.done = true;
    };

    if (single) {
        // One sign runs on this thread: the fonts its drawing needs are loaded here already (Qt
        // keeps its font engines per thread), and its bar moves with the transfer.
        bool drawn = false;
        int shown = -1;
        auto bar = [&](int p) {
            if (!terminal || p == shown || (drawn && p < shown)) return;  // not the reset at the end
            std::fprintf(stderr, "\r%s %3d%%", progressBar(p, 30).constData(), p);
            std::fflush(stderr);
            drawn = true;
            shown = p;
        };
        SignRun& run = *runs[0];
        const LinkTarget target = linkTargetFor(configuration, run.port, QString());
        ended(run, runTransfer(signWork.image, signWork.kind, target, hooksFor(run, bar), run.stop, signWork.clock));
        if (drawn) std::fputc('\n', stderr);
    } else {
        // Many signs share the service's threads; this one draws the board and waits.
        std::mutex mutex;
        std::condition_variable allEnded;
        std::size_t endedCount = 0;
        for (auto& run : runs) {
            TransferJob job;
            job.kind = signWork.kind;
            job.image = signWork.image;
            job.target = linkTargetFor(configuration, run->port, QString());
            job.hooks = hooksFor(*run, nullptr);
            job.stop = &run->stop;
            job.clock = signWork.clock;
            // r is captured by value because run changes with each turn of the loop. The rest is
            // captured by reference, which holds since this function waits for the full count.
            // Notifying under the lock keeps the waiter from leaving, and destroying allEnded,
            // before the call is over.
            job.finished = [&, r = run.get()](const TransferOutcome& outcome) {
                ended(*r, outcome);
                std::lock_guard<std::mutex> lock(mutex);
                ++endedCount;
                allEnded.notify_all();
            };
            TransferService::shared().start(std::move(job));
        }
        std::unique_lock<std::mutex> lock(mutex);
        std::unique_ptr<ProgressBoard> board;
        if (terminal) board = std::make_unique<ProgressBoard>(runs);
        bool drawn = false;
        for (;;) {
            // Read before the drawing, so once all have ended the board is drawn one last time in
            // its final state.
            const bool all = endedCount == runs.size();
            if (board) {
                // Released while drawing, so a sign that ends is not held up by a slow terminal.
                lock.unlock();
                board->draw(drawn);
                lock.lock();
                drawn = true;
            }
            if (all) break;
            // The board is drawn again every tenth of a second while the signs work.
            allEnded.wait_for(lock, std::chrono::milliseconds(100));
        }
    }
    if (outcomes) {
        outcomes->clear();
        for (const auto& r : runs) outcomes->push_back(r->outcome);
    }

    // Read once, so the exit status and the printed results agree even if Ctrl+C comes in between.
    const bool interrupted = g_interrupted;
    int status = kExitOk;
    // The numerically highest status stands for the whole run, so one failed sign is not hidden by
    // others that succeeded.
    for (const auto& r : runs) status = std::max(status, exitStatusOf(r->outcome, interrupted));
    if (!options.report) {
        // the caller reports
    } else if (options.json) {
        printJson(runs, interrupted);
    } else if (single) {
        // A single sign that succeeds prints nothing; its exit status says it.
        if (const QString why = failureText(*runs[0]); !why.isEmpty()) printError(why);
    } else {
        printTable(runs, interrupted);
    }
    return status;
}
