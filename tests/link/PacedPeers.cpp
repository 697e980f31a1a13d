/*
 * Answers frames on many pseudo-terminals from one thread, holding each reply back for its time on
 * the wire. The constructor opens the terminals and fills m_lines before it starts the thread; the
 * vector keeps its size from then on, so run() can tag epoll events with indices into it. run()
 * gathers bytes per line, cuts out complete frames, queues the replies by due time and writes them
 * when that comes. The destructor wakes it through the eventfd and joins before closing the
 * descriptors.
 */
#include "tests/link/PacedPeers.h"

#include <chrono>
#include <fcntl.h>
#include <map>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

PacedPeers::PacedPeers(int count, unsigned baud) : m_baud(baud), m_stop(::eventfd(0, EFD_CLOEXEC))
{
    for (int i = 0; i < count; ++i) {
        Line line;
        line.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (line.master < 0 || grantpt(line.master) != 0 || unlockpt(line.master) != 0) {
            if (line.master >= 0) ::close(line.master);
            break;
        }
        const char* name = ptsname(line.master);
        line.slaveKeep = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (line.slaveKeep < 0) {
            ::close(line.master);
            break;
        }
        struct termios tio;
        tcgetattr(line.slaveKeep, &tio);
        // Raw mode stops the terminal from echoing replies back to the master and from translating
        // or swallowing control bytes inside frames.
        cfmakeraw(&tio);
        tcsetattr(line.slaveKeep, TCSANOW, &tio);
        // Copied at once, because ptsname() returns a static buffer that its next call overwrites.
        m_paths << QString::fromLocal8Bit(name);
        m_lines.push_back(std::move(line));
    }
    m_thread = std::thread([this] { run(); });
}

PacedPeers::~PacedPeers()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_stop, &one, sizeof one);
    m_thread.join();
    for (Line& line : m_lines) {
        ::close(line.slaveKeep);
        ::close(line.master);
    }
    ::close(m_stop);
}

void PacedPeers::run()
{
    // Replies leave at their moment, not up to the default timer slack (50 us) after it.
    ::prctl(PR_SET_TIMERSLACK, 1UL);
    using Clock = std::chrono::steady_clock;
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event e = {};
    e.events = EPOLLIN;
    // All ones marks the stop event; the lines use their index, counted from 0.
    e.data.u64 = ~std::uint64_t(0);
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, m_stop, &e);
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        e.data.u64 = i;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, m_lines[i].master, &e);
    }
    // Replies waiting for their moment: when, which line, the bytes.
    std::multimap<Clock::time_point, std::pair<std::size_t, QByteArray>> due;
    auto wireTime = [this](qsizetype bytes) {
        // Ten bits a byte: start, eight data, stop. An 8-byte frame and its 4-byte reply at 115200
        // baud take 12 * 10 * 1000000 / 115200 = 1041 us. Baud 0 must not reach the division.
        return m_baud ? std::chrono::microseconds(bytes * 10 * 1000000 / m_baud) : std::chrono::microseconds(0);
    };
    for (;;) {
        // Waits to the microsecond for the next reply due: a reply is not held to the next millisecond.
        timespec timeout = {};
        if (!due.empty()) {
            // An overdue reply gives 0, since a negative timeout would make the wait fail.
            const auto left = std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::nanoseconds>(due.begin()->first - Clock::now()).count());
            timeout.tv_sec = time_t(left / 1000000000);
            timeout.tv_nsec = long(left % 1000000000);
        }
        epoll_event events[128];
        const int n = ::epoll_pwait2(epoll, events, 128, due.empty() ? nullptr : &timeout, nullptr);
        const Clock::time_point now = Clock::now();
        for (int k = 0; k < n; ++k) {
            if (events[k].data.u64 == ~std::uint64_t(0)) {
                ::close(epoll);
                return;
            }
            Line& line = m_lines[events[k].data.u64];
            char buffer[1024];
            const ssize_t got = ::read(line.master, buffer, sizeof buffer);
            if (got <= 0) continue;
            line.pending.append(buffer, got);
            // A frame is command, payload length, payload and checksum, so 07 02 00 01 0a has 3 +
            // 2 = 5 bytes. The first test keeps the length byte from being read before it has
            // arrived; a partial frame stays in pending.
            while (line.pending.size() >= 2 && line.pending.size() >= 3 + uchar(line.pending[1])) {
                const qsizetype size = 3 + uchar(line.pending[1]);
                const int command = uchar(line.pending[0]);
                QByteArray reply(4, '\0');
                reply[0] = char(command);
                reply[1] = 1;
                reply[3] = char(command + 1);
                due.emplace(now + wireTime(size + 4), std::make_pair(std::size_t(events[k].data.u64), reply));
                line.pending.remove(0, size);
            }
        }
        while (!due.empty() && due.begin()->first <= Clock::now()) {
            // These are references into the queue's first entry, so erase() has to come after the
            // write.
            const auto& [index, reply] = due.begin()->second;
            [[maybe_unused]] const ssize_t w = ::write(m_lines[index].master, reply.constData(), 4);
            ++m_answered;
            due.erase(due.begin());
        }
    }
}
