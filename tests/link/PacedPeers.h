#pragma once
// Many pseudo-terminal signs on one thread, for fleets in tests and benchmarks: each answers
// every frame with the normal acknowledgement once the frame and its reply would have crossed a
// line of the given baud rate (0: at once). One thread and an epoll set serve them all, so a
// thousand signs cost the far end little.
#include <QStringList>

#include <atomic>
#include <thread>
#include <vector>

class PacedPeers {
public:
    PacedPeers(int count, unsigned baud);
    ~PacedPeers();
    PacedPeers(const PacedPeers&) = delete;
    PacedPeers& operator=(const PacedPeers&) = delete;

    // The device paths, one a sign; fewer than asked when the system ran out of terminals.
    const QStringList& paths() const { return m_paths; }
    // Frames answered so far, over every sign.
    long framesAnswered() const { return m_answered; }

private:
    struct Line {
        int master = -1;
        int slaveKeep = -1;  // keeps the terminal alive between the host's opens
        QByteArray pending;
    };
    void run();

    unsigned m_baud;
    std::vector<Line> m_lines;
    QStringList m_paths;
    int m_stop = -1;  // an eventfd that ends the thread
    std::atomic<long> m_answered{0};
    std::thread m_thread;
};
