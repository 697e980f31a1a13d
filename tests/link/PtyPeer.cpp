/*
 * Plays one sign on a raw pseudo-terminal, with a thread that reads the master, cuts the bytes
 * into frames, records each one and writes back what the script returns. The mutex guards the
 * script, the recorded frames and the descriptors, which the test's thread and run() share. The
 * destructor stops and joins the thread before it closes the terminal.
 */
#include "tests/link/PtyPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

PtyPeer::PtyPeer(Script script) : m_script(std::move(script))
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(m_master);
    unlockpt(m_master);
    m_slavePath = QString::fromLocal8Bit(ptsname(m_master));
    m_slaveKeep = ::open(ptsname(m_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios tio;
    tcgetattr(m_slaveKeep, &tio);
    cfmakeraw(&tio);
    tcsetattr(m_slaveKeep, TCSANOW, &tio);
    m_thread = std::thread([this] { run(); });
}

PtyPeer::~PtyPeer()
{
    m_stop = true;
    m_thread.join();
    hangUp();
}

void PtyPeer::hangUp()
{
    std::lock_guard lock(m_mutex);
    if (m_slaveKeep >= 0) ::close(m_slaveKeep);
    if (m_master >= 0) ::close(m_master);
    // The -1 makes a second call harmless, as when the destructor follows a hang-up, and tells
    // run() to end.
    m_slaveKeep = m_master = -1;
}

void PtyPeer::setScript(Script script)
{
    std::lock_guard lock(m_mutex);
    m_script = std::move(script);
}

std::vector<PeerFrame> PtyPeer::frames() const
{
    std::lock_guard lock(m_mutex);
    return m_frames;
}

QByteArray PtyPeer::ack(int c)
{
    QByteArray reply(4, '\0');
    reply[0] = char(c);
    // Length 1, then one data byte left at 0. The checksum is the sum of the bytes before it: for
    // command 2, 2 + 1 + 0 = 3.
    reply[1] = 1;
    reply[3] = char(c + 1);
    return reply;
}

QByteArray PtyPeer::acknowledge(int, const PeerFrame& f) { return ack(f.command); }

void PtyPeer::run()
{
    QByteArray pending;
    while (!m_stop) {
        int fd;
        {
            std::lock_guard lock(m_mutex);
            fd = m_master;
        }
        if (fd < 0) return;
        struct pollfd p = {fd, POLLIN, 0};
        // The 20 ms limit lets the loop notice m_stop on a silent line; the master is blocking, so
        // it is read only after POLLIN.
        if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) continue;
        pending.append(buffer, n);
        while (pending.size() >= 2 && pending.size() >= 3 + uchar(pending[1])) {
            PeerFrame f;
            const int length = uchar(pending[1]);
            f.command = uchar(pending[0]);
            f.payload = pending.mid(2, length);
            f.checksum = uchar(pending[2 + length]);
            f.raw = pending.left(3 + length);
            pending.remove(0, 3 + length);
            QByteArray reply;
            {
                // The script runs with the mutex held, so it must not call frames(), setScript()
                // or hangUp() on this peer: that would deadlock. The frame is recorded before its
                // reply leaves, so a host that has its answer also finds the frame in frames().
                std::lock_guard lock(m_mutex);
                m_frames.push_back(f);
                reply = m_script(int(m_frames.size()) - 1, f);
                fd = m_master;
            }
            if (reply == hangUpReply()) {
                // Called after the lock above is released, since hangUp() takes the same mutex.
                hangUp();
                return;
            }
            if (!reply.isEmpty() && fd >= 0 && ::write(fd, reply.constData(), size_t(reply.size())) < 0) {
                // a host that has gone: its time-out deals with the lost reply
            }
        }
    }
}
