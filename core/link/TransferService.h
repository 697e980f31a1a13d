#pragma once
// Many transfers at once without a thread each: a few threads open the ports (an opening may
// wait for a name lookup or a connection), and one thread runs every open line's session in a
// TransferLoop. A job's hooks and its finished callback are called on those threads; finished
// is the last call for a job. The desktop program, the agent and the command line's fleets share
// the process's one service.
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

    TransferService();
    ~TransferService();  // jobs still running are given up (their ports closed, finished not called)
    TransferService(const TransferService&) = delete;
    TransferService& operator=(const TransferService&) = delete;

    // The process's service, made at its first use.
    static TransferService& shared();

    void start(TransferJob job);

private:
    struct Running;
    void openPorts();
    void runLines();
    void wake();

    std::mutex m_mutex;
    std::condition_variable m_toOpen;
    std::deque<TransferJob> m_opening;
    std::vector<std::unique_ptr<Running>> m_opened;  // waiting for the loop to take them
    int m_idleOpeners = 0;
    bool m_quit = false;
    int m_wakeUp = -1;  // an eventfd: the loop has opened ports to take, or must quit
    std::vector<std::thread> m_openers;
    std::thread m_loop;
};
