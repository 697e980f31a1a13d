/*
 * Times a bare download over many serial lines at once. The frames are built beforehand with the
 * right sizes but zero payloads, and the paths are dealt out to threads, each driving its own
 * lines from one epoll loop. A line has a single frame in flight: four reply bytes move it to the
 * next frame, and after the last frame it leaves the loop. The threads share the read-only frames
 * and one flag, which a failure clears and which turns the result into -1.
 */
#include "bench/MinimalHost.h"

#include "core/base/HelperThreads.h"
#include "core/sign/SignCommands.h"

#include <QElapsedTimer>
#include <QFile>

#include <fcntl.h>
#include <sys/epoll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

FrameList downloadFrames(int messageBytes, int logoBytes)
{
    FrameList frames;
    auto add = [&frames](int command, int payload) {
        QByteArray frame(3 + payload, '\0');
        frame[0] = char(command);
        frame[1] = char(payload);
        frames.push_back(frame);
    };
    for (const DownloadStep& step : kDownloadSteps) {
        if (!isChunkedCommand(step.command)) {
            add(step.command, commandPayloadLength(step.command));
            continue;
        }
        const int n = step.command == kCmdMessageData ? messageBytes : logoBytes;
        // Each chunk frame carries one payload byte besides its data: n = 2 * kChunkDataBytes + 5
        // gives two full frames and a last one with payload 6.
        for (int offset = 0; offset < n; offset += kChunkDataBytes)
            add(step.command, 1 + std::min(kChunkDataBytes, n - offset));
    }
    return frames;
}

namespace {

struct HostLine {
    int fd = -1;
    std::size_t frame = 0;  // the frame whose reply is awaited
    int replied = 0;        // bytes of that reply so far
};

bool sendFrame(HostLine& line, const FrameList& frames)
{
    ::tcflush(line.fd, TCIOFLUSH);
    const QByteArray& f = frames[line.frame];
    // Restarts together with the purge above, so bytes of an earlier reply do not count towards
    // this one.
    line.replied = 0;
    return ::write(line.fd, f.constData(), std::size_t(f.size())) == f.size();
}

// One thread's lines, from their opening to their closing.
bool serveLines(const QStringList& paths, const FrameList& frames)
{
    std::vector<HostLine> lines(std::size_t(paths.size()));
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    bool ok = epoll >= 0;
    for (std::size_t i = 0; ok && i < lines.size(); ++i) {
        HostLine& line = lines[i];
        line.fd = ::open(QFile::encodeName(paths[int(i)]).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios tio = {};
        ok = line.fd >= 0 && ::tcgetattr(line.fd, &tio) == 0;
        if (!ok) break;
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, B115200);
        ::tcsetattr(line.fd, TCSANOW, &tio);
        epoll_event e = {};
        e.events = EPOLLIN;
        e.data.u64 = i;
        ok = ::epoll_ctl(epoll, EPOLL_CTL_ADD, line.fd, &e) == 0 && sendFrame(line, frames);
    }
    std::size_t left = ok ? lines.size() : 0;
    while (left > 0) {
        epoll_event events[64];
        // The timeout covers the whole set: it ends the run when none of this thread's lines has
        // had input for a second.
        const int n = ::epoll_wait(epoll, events, 64, 1000);
        if (n <= 0) {
            ok = false;
            break;
        }
        for (int k = 0; k < n; ++k) {
            HostLine& line = lines[events[k].data.u64];
            char reply[16];
            const ssize_t got = ::read(line.fd, reply, sizeof reply);
            if (got <= 0) continue;
            line.replied += int(got);
            // A reply may come in pieces, say 3 bytes and then 1, so the count carries over
            // between events.
            if (line.replied < 4) continue;
            if (++line.frame == frames.size()) {
                ::epoll_ctl(epoll, EPOLL_CTL_DEL, line.fd, nullptr);
                --left;
            } else if (!sendFrame(line, frames)) {
                ok = false;
            }
        }
        if (!ok) break;
    }
    for (HostLine& line : lines)
        if (line.fd >= 0) ::close(line.fd);
    if (epoll >= 0) ::close(epoll);
    return ok;
}

}  // namespace

double minimalHostRound(const QStringList& paths, const FrameList& frames, int threads)
{
    threads = std::clamp(threads, 1, int(std::max<qsizetype>(1, paths.size())));
    std::vector<QStringList> shares(static_cast<std::size_t>(threads));
    // Dealt in turn: 5 paths on 2 threads give shares of 3 and 2.
    for (int i = 0; i < paths.size(); ++i) shares[std::size_t(i % threads)] << paths[i];
    std::atomic<bool> ok{true};
    QElapsedTimer clock;
    clock.start();
    std::vector<std::jthread> running;
    for (const QStringList& share : shares)
        running.push_back(startBeside([&ok, &share, &frames] {
            if (!serveLines(share, frames)) ok = false;
        }));
    // The clock is read after the last join, so the time includes opening and closing the lines.
    for (std::jthread& t : running) t.join();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    return ok ? seconds : -1.0;
}
