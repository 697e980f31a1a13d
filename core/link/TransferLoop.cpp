/*
 * Drives several transfer sessions from one thread by combining epoll readiness with an ordered
 * set of deadlines. Adding a session advances it at once; after that, runOnce() sleeps until a
 * line, the wake-up descriptor or the earliest deadline needs attention. Both ready lines and due
 * deadlines go through moveOn(), which advances the session and then brings its epoll interest and
 * deadline up to date. Finished sessions collect in m_finished until runOnce() returns them.
 */
#include "core/link/TransferLoop.h"

#include <cerrno>
#include <sys/epoll.h>
#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

// Stands for the wake-up descriptor in epoll's data.
char g_wakeUpTag;

std::uint32_t eventsFor(TransferSession::Wait wait)
{
    switch (wait) {
    case TransferSession::Wait::Readable: return EPOLLIN;
    case TransferSession::Wait::Writable: return EPOLLOUT;
    case TransferSession::Wait::Nothing: break;
    }
    return 0;
}

}  // namespace

TransferLoop::TransferLoop() : m_epoll(::epoll_create1(EPOLL_CLOEXEC)) {}

TransferLoop::~TransferLoop()
{
    if (m_epoll >= 0) ::close(m_epoll);
}

void TransferLoop::watchWakeUp(int fd)
{
    epoll_event e = {};
    e.events = EPOLLIN;
    e.data.ptr = &g_wakeUpTag;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &e);
}

void TransferLoop::add(TransferSession& session)
{
    m_sessions[&session] = Entry();
    moveOn(session, SteadyClock::now());
}

void TransferLoop::forget(TransferSession& session, Entry& entry)
{
    if (entry.events != 0) ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, session.port().descriptor(), nullptr);
    // The set is searched with the stored deadline, since advance() may have changed the session's
    // own. Erasing the map element afterwards leaves entry dangling.
    if (entry.timed) m_deadlines.erase({entry.deadline, &session});
    m_sessions.erase(&session);
}

void TransferLoop::moveOn(TransferSession& session, TransferSession::Time now)
{
    session.advance(now);
    Entry& entry = m_sessions[&session];
    if (session.finished()) {
        forget(session, entry);
        m_finished.push_back(&session);
        return;
    }
    // The line is watched for what the session waits for (a line without a descriptor, or one
    // epoll cannot watch, is left to the deadline).
    const std::uint32_t wanted = eventsFor(session.waitsFor());
    const int fd = session.port().descriptor();
    if (wanted != entry.events && fd >= 0) {
        epoll_event e = {};
        e.events = wanted;
        e.data.ptr = &session;
        const int op = entry.events == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
        if (::epoll_ctl(m_epoll, op, fd, &e) == 0) entry.events = wanted;
    }
    if (!entry.timed || entry.deadline != session.deadline()) {
        // The key holds the deadline, so the old pair must go before entry.deadline changes, or it
        // could no longer be found.
        if (entry.timed) m_deadlines.erase({entry.deadline, &session});
        entry.deadline = session.deadline();
        entry.timed = true;
        m_deadlines.insert({entry.deadline, &session});
    }
}

std::vector<TransferSession*> TransferLoop::runOnce(int maxWaitMs, bool* woken)
{
    if (woken) *woken = false;
    int timeout = maxWaitMs;
    // Sessions already finished, for example during add(), are returned without sleeping.
    if (!m_finished.empty()) timeout = 0;
    if (!m_deadlines.empty()) {
        const auto left = m_deadlines.begin()->first - SteadyClock::now();
        // Rounded up: waking before the deadline would only wait again.
        const long long ms = std::max<long long>(0, (std::chrono::ceil<std::chrono::milliseconds>(left)).count());
        // With maxWaitMs -1 and 2.3 ms left, ms is 3 and becomes the timeout; with maxWaitMs 2,
        // the timeout stays 2.
        if (timeout < 0 || ms < timeout) timeout = int(std::min<long long>(ms, INT32_MAX));
    }
    epoll_event events[64];
    int n = ::epoll_wait(m_epoll, events, 64, timeout);
    if (n < 0) n = 0;  // EINTR: the deadlines are looked at below
    TransferSession::Time now = SteadyClock::now();
    for (int i = 0; i < n; ++i) {
        if (events[i].data.ptr == &g_wakeUpTag) {
            if (woken) *woken = true;
            continue;
        }
        auto* session = static_cast<TransferSession*>(events[i].data.ptr);
        // The pointer is looked up before it is dereferenced, so an event for a session no longer
        // in the loop is ignored.
        if (m_sessions.count(session)) moveOn(*session, now);
    }
    // Advancing sessions takes time, so the clock is read again to catch deadlines that passed
    // meanwhile. The loop ends only once each due session has finished or moved its deadline
    // beyond now.
    now = SteadyClock::now();
    while (!m_deadlines.empty() && m_deadlines.begin()->first <= now) moveOn(*m_deadlines.begin()->second, now);
    std::vector<TransferSession*> done;
    done.swap(m_finished);
    return done;
}
