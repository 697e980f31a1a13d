/*
 * Takes each job through two kinds of threads: start() queues it, an opening thread opens its port
 * and builds its session, and a line thread runs the session to its end and calls finished. The
 * Running object passes from one to the other by unique_ptr, so one thread owns it at a time.
 * m_mutex guards the queue, the idle count, the quit flag, the list of Lines and what each has
 * opened and running; it is not held while a port opens or finished runs. An eventfd for each line
 * thread ends its wait in the loop.
 */
#include "core/link/TransferService.h"

#include "core/link/TransferLoop.h"

#include <QElapsedTimer>

#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <map>

// A job whose port is open, from its opening to its end.
struct TransferService::Running {
    TransferJob job;
    QElapsedTimer elapsed;
    TransferOutcome outcome;
    SignImage image;
    std::unique_ptr<LinkPort> port;
    // Declared after port, so destroyed before it: the session keeps a reference to *port.
    std::unique_ptr<TransferSession> session;
};

namespace {

void finishJob(const TransferJob& job, const TransferOutcome& outcome)
{
    if (job.finished) job.finished(outcome);
}

// The cores this process may run on (taskset, a container's CPU set), not the machine's: more
// line threads than cores only take turns. Asked once: every opened line looks at it.
int usableCores()
{
    static const int cores = [] {
        cpu_set_t set;
        // The fallback may give 0 when the count is unknown; the clamp in openPorts() makes that
        // 1.
        if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
        return int(std::thread::hardware_concurrency());
    }();
    return cores;
}

}  // namespace

TransferService::Lines::Lines() : wakeUp(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TransferService::Lines::~Lines()
{
    if (wakeUp >= 0) ::close(wakeUp);
}

TransferService::TransferService() = default;

// The opening threads are joined first, since they may still add to m_lines; after that the list
// is fixed and can be walked without the mutex. Jobs still queued are dropped.
TransferService::~TransferService()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_toOpen.notify_all();
    for (std::thread& t : m_openers) t.join();
    for (auto& lines : m_lines) {
        wake(*lines);
        lines->thread.join();
    }
}

TransferService& TransferService::shared()
{
    static TransferService service;
    return service;
}

void TransferService::wake(const Lines& lines)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(lines.wakeUp, &one, sizeof one);
}

void TransferService::start(TransferJob job)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_opening.push_back(std::move(job));
    // Another opening thread while every one is busy, up to the few there may be.
    if (m_idleOpeners == 0 && int(m_openers.size()) < kOpeningThreads) m_openers.emplace_back([this] { openPorts(); });
    // A thread just created needs no notify: its wait tests the queue first and finds the job.
    m_toOpen.notify_one();
}

void TransferService::openPorts()
{
    for (;;) {
        TransferJob job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_idleOpeners;
            m_toOpen.wait(lock, [this] { return m_quit || !m_opening.empty(); });
            --m_idleOpeners;
            if (m_quit) return;
            job = std::move(m_opening.front());
            m_opening.pop_front();
        }
        auto running = std::make_unique<Running>();
        running->elapsed.start();
        running->job = std::move(job);
        const TransferJob& j = running->job;
        running->port = openForTransfer(j.target, j.kind, j.image, j.hooks, running->image, running->outcome);
        if (!running->port) {
            running->outcome.elapsedMs = running->elapsed.elapsed();
            finishJob(j, running->outcome);
            continue;
        }
        running->outcome.kind = TransferOutcome::Finished;
        running->session =
            std::make_unique<TransferSession>(*running->port, planFor(j.kind, running->image), j.target.link,
                                              countingHooks(j.hooks, running->outcome), *j.stop, j.clock);
        // To the line thread with the fewest lines; another thread while each has some, up to
        // one a core.
        Lines* to = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto& lines : m_lines)
                if (!to || lines->running < to->running) to = lines.get();
            // With 8 usable cores the limit is 4: lines of 1 and 1 bring a third thread, 0 and 1
            // use the idle one, and four threads with 3, 2, 2 and 5 give the job to the second.
            const int most = std::clamp(usableCores(), 1, kMostLineThreads);
            if (!to || (to->running > 0 && int(m_lines.size()) < most)) {
                m_lines.push_back(std::make_unique<Lines>());
                to = m_lines.back().get();
                to->thread = std::thread([this, to] { runLines(*to); });
            }
            // Counted under the lock that made the choice, so the next opening thread already sees
            // this load.
            ++to->running;
            to->opened.push_back(std::move(running));
        }
        wake(*to);
    }
}

void TransferService::runLines(Lines& lines)
{
    TransferLoop loop;
    loop.watchWakeUp(lines.wakeUp);
    std::map<TransferSession*, std::unique_ptr<Running>> running;
    for (;;) {
        std::vector<std::unique_ptr<Running>> taken;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_quit) return;
            taken.swap(lines.opened);
        }
        for (auto& r : taken) {
            TransferSession* session = r->session.get();
            // Owned by the map before add(), which may already finish the session; runOnce() then
            // returns it and the lookup must find it.
            running[session] = std::move(r);
            loop.add(*session);
        }
        bool woken = false;
        for (TransferSession* done : loop.runOnce(-1, &woken)) {
            const auto found = running.find(done);
            std::unique_ptr<Running> r = std::move(found->second);
            running.erase(found);
            r->outcome.result = done->result();
            r->port->close();
            r->outcome.elapsedMs = r->elapsed.elapsed();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // The lock ends before finishJob(): a callback that calls start() takes the same
                // mutex.
                --lines.running;
            }
            finishJob(r->job, r->outcome);
        }
        if (woken) {
            // Reading sets the counter back to 0, or every later wait would end at once. Jobs
            // pushed before the read are taken at the top of the loop, and a later wake makes the
            // descriptor readable again.
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(lines.wakeUp, &count, sizeof count);
        }
    }
}
