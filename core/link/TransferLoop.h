#pragma once
// Transfer sessions side by side on one thread: every line in one epoll set, every session's
// deadline in one ordered set. runOnce() waits until a line is ready, a deadline has come or the
// wake-up descriptor is readable, and moves on the sessions concerned; a session that has
// finished leaves the loop and is handed back. No thread of its own: it runs where it is called.
#include "core/link/TransferSession.h"

#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

class TransferLoop {
public:
    TransferLoop();
    ~TransferLoop();
    TransferLoop(const TransferLoop&) = delete;
    TransferLoop& operator=(const TransferLoop&) = delete;

    // Starts session (its first frame goes out now); the loop keeps it until it has finished.
    void add(TransferSession& session);
    // A descriptor whose readability ends a wait (another thread has work for the loop); the
    // caller empties it.
    void watchWakeUp(int fd);
    // Waits at most maxWaitMs (-1: until something happens), moves the sessions on and returns
    // those that finished (also those that finished when they were added). woken: the wake-up
    // descriptor was readable.
    std::vector<TransferSession*> runOnce(int maxWaitMs = -1, bool* woken = nullptr);
    std::size_t size() const { return m_sessions.size(); }

private:
    struct Entry {
        std::uint32_t events = 0;  // registered with epoll; 0: not registered
        TransferSession::Time deadline{};
        bool timed = false;
    };
    void moveOn(TransferSession& session, TransferSession::Time now);
    void forget(TransferSession& session, Entry& entry);

    int m_epoll = -1;
    std::unordered_map<TransferSession*, Entry> m_sessions;
    std::set<std::pair<TransferSession::Time, TransferSession*>> m_deadlines;
    std::vector<TransferSession*> m_finished;
};
