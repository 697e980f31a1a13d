#pragma once
// Many transfers at once without a thread each: a few threads open the ports (an opening may
// wait for a name lookup or a connection), and a few line threads, one a core up to four, run the
// open lines' sessions, each in a TransferLoop; an opened line goes to the thread with the fewest.
// A job's hooks and its finished callback are called on those threads; finished is the last call
// for a job. The desktop program, the agent and the command line's fleets share the process's one
// service.
#include "core/link/DownloadTransfer.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct TransferJob {
    TransferKind kind = TransferKind::Download;
    SignImageSource image;  // Send and Download: called once the port is open, on an opening thread
    LinkTarget target;
    LinkHooks hooks;
    const StopToken* stop = nullptr;  // must outlive the job
    Clock clock;
    std::function<void(const TransferOutcome&)> finished;
};

class TransferService {
public:
    // At most this many ports are being opened at once.
    static constexpr int kOpeningThreads = 4;
    // At most this many threads run lines (fewer on a machine with fewer cores).
    static constexpr int kMostLineThreads = 4;

    TransferService();
    ~TransferService();  // jobs still running are given up (their ports closed, finished not called)
    TransferService(const TransferService&) = delete;
    TransferService& operator=(const TransferService&) = delete;

    // The process's service, made at its first use.
    static TransferService& shared();

    void start(TransferJob job);

private:
    struct Running;
    // One thread's lines.
    struct Lines {
        Lines();
        ~Lines();
        std::vector<std::unique_ptr<Running>> opened;  // waiting for the thread to take them
        int running = 0;                               // opened and not finished (under the mutex)
        int wakeUp = -1;                               // an eventfd: the thread has opened ports to take, or must quit
        std::thread thread;
    };
    void openPorts();
    void runLines(Lines& lines);
    static void wake(const Lines& lines);

    std::mutex m_mutex;
    std::condition_variable m_toOpen;
    std::deque<TransferJob> m_opening;
    int m_idleOpeners = 0;
    bool m_quit = false;
    std::vector<std::thread> m_openers;
    std::vector<std::unique_ptr<Lines>> m_lines;  // made as they are first needed
};
