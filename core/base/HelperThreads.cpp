/*
 * Runs one job on the caller and on a small set of kept threads by means of a round counter. run()
 * posts the job under m_mutex and raises m_round; a helper in serve() that wakes in time counts
 * itself into m_running; the caller, done with its own run, withdraws the job and waits for that
 * count to fall to zero. m_turn is held for the whole call, so m_job and m_priority belong to one
 * call at a time. The remaining functions start a single separate thread and read or lower the
 * calling thread's nice value.
 */
#include "core/base/HelperThreads.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

class Helpers {
public:
    static Helpers& instance()
    {
        static Helpers helpers;
        return helpers;
    }

    void run(const std::function<void()>& job)
    {
        const std::lock_guard<std::mutex> turn(m_turn);
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            start();
            m_job = &job;
            m_priority = niceOfThisThread();
            ++m_round;
        }
        m_posted.notify_all();
        job();
        std::unique_lock<std::mutex> lock(m_mutex);
        m_job = nullptr;  // a helper that wakes from now on has nothing to do this round
        // m_job only points to the caller's function, so returning while a helper still runs it
        // would leave that helper with a dangling pointer.
        m_idle.wait(lock, [this] { return m_running == 0; });
    }

    ~Helpers()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_posted.notify_all();
        for (std::thread& t : m_threads) t.join();
    }

private:
    // Under m_mutex. A thread that cannot be made leaves the job to the ones there are.
    void start()
    {
        while (m_threads.size() < std::size_t(kHelperThreads)) {
            try {
                m_threads.emplace_back([this] { serve(); });
            } catch (const std::system_error&) {
                return;
            }
        }
    }

    void serve()
    {
        int priority = niceOfThisThread();
        unsigned seen = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_posted.wait(lock, [&] { return m_quit || m_round != seen; });
            if (m_quit) return;
            seen = m_round;
            const std::function<void()>* job = m_job;
            if (!job) continue;
            // A thread that may not raise its priority back keeps the lower one.
            if (m_priority != priority && ::setpriority(PRIO_PROCESS, ::gettid(), m_priority) == 0)
                priority = m_priority;
            // Counted before the mutex is released: the caller either finds this helper in
            // m_running or has already withdrawn the job.
            ++m_running;
            lock.unlock();
            (*job)();
            lock.lock();
            if (--m_running == 0) m_idle.notify_all();
        }
    }

    std::mutex m_turn;  // one call at a time
    std::mutex m_mutex;
    std::condition_variable m_posted, m_idle;
    const std::function<void()>* m_job = nullptr;
    int m_priority = 0;  // the caller's nice value
    unsigned m_round = 0;
    int m_running = 0;
    bool m_quit = false;
    std::vector<std::thread> m_threads;
};

}  // namespace

void runAlongside(const std::function<void()>& job) { Helpers::instance().run(job); }

std::jthread startBeside(std::function<void()> work)
{
    return std::jthread([work = std::move(work)] {
        const timespec moment{0, 1};
        ::nanosleep(&moment, nullptr);
        work();
    });
}

int niceOfThisThread()
{
    // -1 is a valid nice value as well as the error return, so only errno, cleared first, tells
    // them apart; a failed read counts as 0.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, ::gettid());
    return errno == 0 ? nice : 0;
}

void lowerThisThread(int steps) { ::setpriority(PRIO_PROCESS, ::gettid(), std::min(niceOfThisThread() + steps, 19)); }
