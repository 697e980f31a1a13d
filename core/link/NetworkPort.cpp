#include "core/link/NetworkPort.h"

#include <QElapsedTimer>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Telnet (RFC 854) and its COM-port control option (RFC 2217).
constexpr unsigned char kIac = TelnetReceiver::kIac, kDont = TelnetReceiver::kDont, kDo = TelnetReceiver::kDo,
                        kWont = TelnetReceiver::kWont, kWill = TelnetReceiver::kWill, kSb = TelnetReceiver::kSb,
                        kSe = TelnetReceiver::kSe;
constexpr unsigned char kOptBinary = 0, kOptSuppressGoAhead = 3, kOptComPort = 44;
constexpr unsigned char kSetBaudRate = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4, kSetControl = 5,
                        kPurgeData = 12;
constexpr unsigned char kPurgeBoth = 3;
constexpr unsigned char kNoFlowControl = 1;

// Gives the time left in the form poll() takes: -1 for a wait without end, 0 once the budget is
// spent. With a budget of 2000 ms, 1500 ms elapsed gives 500 and 2100 ms gives 0.
int remaining(std::uint32_t budgetMs, const QElapsedTimer& clock)
{
    if (budgetMs == LinkPort::kInfinite) return -1;
    const qint64 left = qint64(budgetMs) - clock.elapsed();
    // Capped because a 32-bit budget can exceed an int: 3000000000 ms would turn negative and read
    // as an endless wait.
    return left > 0 ? int(std::min<qint64>(left, INT32_MAX)) : 0;
}

// The addresses of host:port, looked up on a thread of its own so that a resolver that does not
// answer cannot hold the caller longer than timeoutMs.
struct Lookup {
    // Guards the three fields below, which the lookup thread writes and the waiting caller reads.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int status = 0;
    addrinfo* result = nullptr;
    ~Lookup()
    {
        // Runs when the last holder lets go, be it the caller or a lookup thread that finished
        // after the caller gave up, so a late result is freed too.
        if (result) freeaddrinfo(result);
    }
};

std::shared_ptr<Lookup> resolve(const QByteArray& host, const QByteArray& service, int timeoutMs)
{
    auto lookup = std::make_shared<Lookup>();
    // The thread is detached and may outlive this call, so it holds its own reference to the state
    // and its own copies of host and service. Capturing references would leave it with dead
    // objects after a time-out.
    std::thread([lookup, host, service] {
        addrinfo hints = {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_ADDRCONFIG;
        addrinfo* result = nullptr;
        const int status = ::getaddrinfo(host.constData(), service.constData(), &hints, &result);
        std::lock_guard<std::mutex> lock(lookup->mutex);
        lookup->status = status;
        lookup->result = result;
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(lookup->mutex);
    // The predicate covers a lookup that finished before the wait began as well as a spurious
    // wake-up.
    if (!lookup->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return lookup->finished; }))
        return nullptr;
    return lookup;
}

}  // namespace

NetworkPort::~NetworkPort() { close(); }

PortError::Kind NetworkPort::open(const QString& address)
{
    succeed();
    if (m_fd >= 0) return fail(PortError::AlreadyOpen);
    UserMessage why;
    const std::optional<NetworkAddress> parsed = parseNetworkAddress(address, &why);
    if (!parsed) return fail(PortError::BadAddress, QStringLiteral("%1: %2").arg(address, why.detail));
    m_address = *parsed;
    m_lineBaud = 0;
    m_readTotalMs = 0;
    m_data.clear();
    m_telnet.reset();
    m_telnet.optionRequested = [this](unsigned char verb, unsigned char option) { answer(verb, option); };
    m_comPortAnswer = 0;
    if (const PortError::Kind e = connect(kConnectTimeoutMs); e != PortError::None) return e;
    if (m_address.protocol == NetworkAddress::Rfc2217) {
        if (const PortError::Kind e = negotiate(); e != PortError::None) {
            const PortError error = lastError();
            close();
            return fail(error);
        }
    }
    return PortError::None;
}

PortError::Kind NetworkPort::connect(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    const std::shared_ptr<Lookup> lookup =
        resolve(m_address.host.toUtf8(), QByteArray::number(m_address.port), timeoutMs);
    if (!lookup)
        return fail(PortError::ConnectTimeout,
                    QStringLiteral("looking up %1 took longer than %2 s").arg(m_address.host).arg(timeoutMs / 1000));
    if (lookup->status != 0)
        return fail(PortError::NameNotResolved,
                    QStringLiteral("%1: %2").arg(m_address.host, QString::fromLocal8Bit(gai_strerror(lookup->status))));
    int lastErrno = ECONNREFUSED;
    for (addrinfo* ai = lookup->result; ai; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            lastErrno = errno;
            continue;
        }
        if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0 && errno != EINPROGRESS) {
            lastErrno = errno;
            ::close(fd);
            continue;
        }
        struct pollfd p = {fd, POLLOUT, 0};
        int n;
        do {
            n = ::poll(&p, 1, remaining(std::uint32_t(timeoutMs), clock));
        } while (n < 0 && errno == EINTR);
        if (n == 0) {
            ::close(fd);
            return fail(PortError::ConnectTimeout, QStringLiteral("connecting to %1 took longer than %2 s")
                                                       .arg(m_address.toString())
                                                       .arg(timeoutMs / 1000));
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (n < 0) error = errno;
        else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        if (error != 0) {
            lastErrno = error;
            ::close(fd);
            continue;
        }
        // Frames are small and each waits for its reply: send them at once.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        m_fd = fd;
        acknowledgeAtOnce();
        return PortError::None;
    }
    return failErrno(lastErrno);
}

// A server with Nagle's algorithm on (ser2net's default) holds its next small segment until the
// one before is acknowledged, and Linux delays an acknowledgement up to 40 ms: the reply of a frame
// would wait for that. The socket acknowledges at once instead; Linux ends that mode by itself
// now and then, so it is asked for again after every read.
void NetworkPort::acknowledgeAtOnce()
{
    const int on = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

PortError::Kind NetworkPort::negotiate()
{
    QByteArray offer;
    for (const auto& [verb, option] : {std::pair{kWill, kOptBinary},
                                       {kDo, kOptBinary},
                                       {kWill, kOptSuppressGoAhead},
                                       {kDo, kOptSuppressGoAhead},
                                       {kWill, kOptComPort}})
        offer.append(char(kIac)).append(char(verb)).append(char(option));
    if (const PortError::Kind e = sendRaw(offer, kNegotiationTimeoutMs); e != PortError::None) return e;
    QElapsedTimer clock;
    clock.start();
    while (m_comPortAnswer == 0) {
        const int left = remaining(kNegotiationTimeoutMs, clock);
        if (left == 0) break;
        if (const PortError::Kind e = receive(left); e != PortError::None) return e;
    }
    if (m_comPortAnswer == 0)
        return fail(PortError::TimedOut,
                    QStringLiteral("%1 did not answer the offer of COM-port control (RFC 2217) in %2 s")
                        .arg(m_address.toString())
                        .arg(kNegotiationTimeoutMs / 1000));
    if (m_comPortAnswer != 1)
        return fail(PortError::NoComPortControl,
                    QStringLiteral("%1 does not offer COM-port control (RFC 2217)").arg(m_address.toString()));
    return PortError::None;
}

PortError::Kind NetworkPort::close()
{
    succeed();
    if (m_fd < 0) return PortError::None;
    ::close(m_fd);
    m_fd = -1;
    m_data.clear();
    m_control.clear();
    m_declined.clear();
    m_comPortAnswer = 0;
    return PortError::None;
}

// Wraps one command as a Telnet subnegotiation. Data size 8 goes out as FF FA 2C 02 08 FF F0. It
// returns once the bytes are handed to the socket; the server's reply is not awaited.
PortError::Kind NetworkPort::sendComPortCommand(unsigned char command, const QByteArray& value)
{
    QByteArray sub;
    sub.append(char(kIac)).append(char(kSb)).append(char(kOptComPort)).append(char(command));
    for (char c : value) {
        sub.append(c);
        // An undoubled 255 would be read as the start of a Telnet command: 65280 baud, 00 00 FF
        // 00, is sent as 00 00 FF FF 00.
        if (uchar(c) == kIac) sub.append(c);  // a data byte 255 is doubled
    }
    sub.append(char(kIac)).append(char(kSe));
    return sendRaw(sub, 2000);
}

PortError::Kind NetworkPort::configure(std::uint32_t baudRate, std::uint8_t byteSize, std::uint8_t parity,
                                       std::uint8_t stopBits)
{
    succeed();
    if (m_fd < 0) return fail(PortError::NotOpen);
    // Checked for raw servers as well, and before the values index kParity and kStopSize below.
    if (byteSize < 5 || byteSize > 8 || parity > kSpaceParity || stopBits > kTwoStopBits)
        return fail(PortError::InvalidArgument);
    m_lineBaud = baudRate;
    // A raw server's line is set up on the server; only the speed is known here, for wire times.
    if (m_address.protocol != NetworkAddress::Rfc2217) return PortError::None;
    QByteArray baud(4, '\0');
    // Most significant byte first, as the option requires: 9600 becomes 00 00 25 80.
    for (int i = 0; i < 4; ++i) baud[i] = char(baudRate >> (24 - 8 * i));
    static const unsigned char kParity[] = {1, 2, 3, 4, 5};  // none, odd, even, mark, space
    // Not in numeric order: index 1, one and a half stop bits, is sent as 3, and index 2, two stop
    // bits, as 2.
    static const unsigned char kStopSize[] = {1, 3, 2};      // one, one and a half, two
    if (const PortError::Kind e = sendComPortCommand(kSetBaudRate, baud); e != PortError::None) return e;
    if (const PortError::Kind e = sendComPortCommand(kSetDataSize, QByteArray(1, char(byteSize))); e != PortError::None)
        return e;
    if (const PortError::Kind e = sendComPortCommand(kSetParity, QByteArray(1, char(kParity[parity])));
        e != PortError::None)
        return e;
    if (const PortError::Kind e = sendComPortCommand(kSetStopSize, QByteArray(1, char(kStopSize[stopBits])));
        e != PortError::None)
        return e;
    return sendComPortCommand(kSetControl, QByteArray(1, char(kNoFlowControl)));
}

PortError::Kind NetworkPort::setReadTimeout(std::uint32_t totalMs)
{
    succeed();
    if (m_fd < 0) return fail(PortError::NotOpen);
    // Zero is stored as 1 ms because read() takes an m_readTotalMs of 0, the state after open(),
    // to mean that no time-out was set.
    m_readTotalMs = totalMs <= 1 ? 1 : totalMs;
    return PortError::None;
}

PortError::Kind NetworkPort::purge()
{
    succeed();
    if (m_fd < 0) return fail(PortError::NotOpen);
    if (m_address.protocol == NetworkAddress::Rfc2217) {
        // Before a retry this runs beside other signs' lines: the command goes out ahead of the
        // frame as the server takes it, and a server that does not read holds only its own line.
        m_control.append(char(kIac)).append(char(kSb)).append(char(kOptComPort)).append(char(kPurgeData));
        m_control.append(char(kPurgeBoth)).append(char(kIac)).append(char(kSe));
        if (const PortError::Kind e = flushControl(); e != PortError::None) return e;
    }
    // What has arrived here already (a late reply) is thrown away too.
    return discardReceived();
}

// Fetches what the socket holds without waiting, then drops it. Going through receive() keeps
// Telnet requests among those bytes from being dropped unanswered.
PortError::Kind NetworkPort::discardReceived()
{
    succeed();
    if (m_fd < 0) return fail(PortError::NotOpen);
    // A COM-PORT purge before every frame would cost a round trip through the server, which
    // holds the frame that follows until it has done it; what the server still holds is at most
    // a late reply, which the frame's own reply is judged apart from.
    if (const PortError::Kind e = receive(0); e != PortError::None) return e;
    m_data.clear();
    return PortError::None;
}

PortError::Kind NetworkPort::flushControl()
{
    while (!m_control.isEmpty()) {
        const ssize_t n = ::send(m_fd, m_control.constData(), size_t(m_control.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            m_control.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return PortError::None;
        if (errno == EPIPE || errno == ECONNRESET)
            return fail(PortError::ConnectionClosed,
                        QStringLiteral("%1 closed the connection").arg(m_address.toString()));
        return failErrno();
    }
    return PortError::None;
}

// Sends protocol bytes as they stand; a negative timeoutMs waits without limit. The first attempt
// comes before the clock is looked at, so even a time-out of 0 sends what the socket will take.
// After TimedOut, part of the bytes may already be on their way.
PortError::Kind NetworkPort::sendRaw(const QByteArray& bytes, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    std::uint32_t done = 0;
    for (;;) {
        std::uint32_t taken = 0;
        const PortError::Kind e = writeAvailable(bytes.constData() + done, std::uint32_t(bytes.size()) - done, &taken);
        done += taken;
        if (e != PortError::None) return e;
        if (done == std::uint32_t(bytes.size())) return PortError::None;
        const int left = remaining(timeoutMs < 0 ? kInfinite : std::uint32_t(timeoutMs), clock);
        if (left == 0) return fail(PortError::TimedOut);
        struct pollfd p = {m_fd, POLLOUT, 0};
        // A wait that ran out or was interrupted needs no case of its own: the loop tries once
        // more, and remaining() then ends it.
        if (::poll(&p, 1, left) < 0 && errno != EINTR) return failErrno();
    }
}

PortError::Kind NetworkPort::write(const void* data, std::uint32_t count, std::uint32_t* written, std::uint32_t waitMs)
{
    std::uint32_t local = 0;
    // Lets the caller pass no counter while the code below writes to one either way.
    std::uint32_t& sent = written ? *written : local;
    sent = 0;
    succeed();
    if (m_fd < 0) return fail(PortError::NotOpen);
    // Doubling is done here and not in sendRaw(), whose other callers pass Telnet commands in
    // which a 255 must stay single.
    const QByteArray bytes = lineBytes(QByteArray(static_cast<const char*>(data), qsizetype(count)));
    if (const PortError::Kind e = sendRaw(bytes, waitMs == kInfinite ? -1 : int(waitMs)); e != PortError::None)
        return e;
    // Counts the caller's bytes, not those on the wire: a 10-byte frame holding two 255s sends 12
    // and reports 10. On failure it stays 0, even if some bytes went out.
    sent = count;
    return PortError::None;
}

// Two limits apply. When the total read time-out passes, the read succeeds with what has come:
// asked for 4 bytes with 3 received, it returns 3. When waitMs runs out first, it fails with
// TimedOut and reports 0, and the bytes stay in m_data for a later read.
PortError::Kind NetworkPort::read(void* buffer, std::uint32_t count, std::uint32_t* read, std::uint32_t waitMs)
{
    std::uint32_t local = 0;
    std::uint32_t& got = read ? *read : local;
    got = 0;
    succeed();
    if (m_fd < 0) return fail(PortError::NotOpen);
    const std::uint32_t totalMs = m_readTotalMs;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (m_data.size() >= qsizetype(count)) break;
        const int totalLeft = totalMs ? remaining(totalMs, clock) : 0;
        if (totalMs && totalLeft == 0) break;  // the total read time-out has passed
        const int waitLeft = remaining(waitMs, clock);
        if (waitLeft == 0) {
            got = 0;
            return fail(PortError::TimedOut);
        }
        int timeout = totalMs ? totalLeft : 0;  // without a time-out a read takes what is there
        // The shorter limit wins, with -1 standing for none: 300 ms of total and 100 ms of wait
        // left give 100, while a waitLeft of -1 leaves the total as it is.
        if (waitLeft >= 0 && (timeout < 0 || waitLeft < timeout)) timeout = waitLeft;
        const qsizetype before = m_data.size();
        if (const PortError::Kind e = receive(timeout); e != PortError::None) return e;
        // Compares sizes because receive() also succeeds when nothing came or when only Telnet
        // commands did.
        if (!totalMs && m_data.size() == before) break;
    }
    got = takeReceived(buffer, count);
    return PortError::None;
}

QByteArray NetworkPort::lineBytes(const QByteArray& frame) const
{
    if (m_address.protocol != NetworkAddress::Rfc2217) return frame;
    return QByteArray(frame).replace("\xFF", "\xFF\xFF");
}

PortError::Kind NetworkPort::writeAvailable(const char* bytes, std::uint32_t count, std::uint32_t* taken)
{
    *taken = 0;
    succeed();
    if (m_fd < 0) return fail(PortError::NotOpen);
    // Our control bytes go first: a purge must reach the server before the frame after it.
    if (const PortError::Kind e = flushControl(); e != PortError::None) return e;
    if (!m_control.isEmpty()) return PortError::None;
    while (*taken < count) {
        const ssize_t n = ::send(m_fd, bytes + *taken, count - *taken, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            *taken += std::uint32_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        if (errno == EPIPE || errno == ECONNRESET)
            return fail(PortError::ConnectionClosed,
                        QStringLiteral("%1 closed the connection").arg(m_address.toString()));
        return failErrno();
    }
    return PortError::None;
}

PortError::Kind NetworkPort::readAvailable(void* buffer, std::uint32_t count, std::uint32_t* got)
{
    *got = 0;
    succeed();
    if (m_fd < 0) return fail(PortError::NotOpen);
    // The socket is asked only when m_data cannot fill the request by itself.
    if (m_data.size() < qsizetype(count))
        if (const PortError::Kind e = receive(0); e != PortError::None) return e;
    *got = takeReceived(buffer, count);
    return PortError::None;
}

std::uint32_t NetworkPort::takeReceived(void* buffer, std::uint32_t count)
{
    const qsizetype n = std::min<qsizetype>(m_data.size(), qsizetype(count));
    std::memcpy(buffer, m_data.constData(), size_t(n));
    m_data.remove(0, n);
    return std::uint32_t(n);
}

namespace {

constexpr int kReceiveChunks = 16;      // at most 64 KiB taken in by one receive
constexpr qsizetype kMaxUnread = 4096;  // data kept unread

}  // namespace

PortError::Kind NetworkPort::receive(int timeoutMs)
{
    struct pollfd p = {m_fd, POLLIN, 0};
    int n;
    do {
        n = ::poll(&p, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return failErrno();
    if (n == 0) return PortError::None;
    // Take in what is there now, up to a bound: a server that never stops sending must not hold
    // the caller past its time-out, nor fill the memory.
    for (int chunk = 0; chunk < kReceiveChunks; ++chunk) {
        char bytes[4096];
        const ssize_t r = ::recv(m_fd, bytes, sizeof bytes, MSG_DONTWAIT);
        if (r > 0) {
            acknowledgeAtOnce();
            takeIn(bytes, r);
            // A reply is four bytes: what waits unread beyond a few kilobytes is noise, and only
            // the newest of it is kept.
            if (m_data.size() > kMaxUnread) m_data.remove(0, m_data.size() - kMaxUnread);
            if (r < qsizetype(sizeof bytes)) return PortError::None;
            continue;
        }
        if (r == 0)
            return fail(PortError::ConnectionClosed,
                        QStringLiteral("%1 closed the connection").arg(m_address.toString()));
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return PortError::None;
        if (errno == ECONNRESET)
            return fail(PortError::ConnectionClosed,
                        QStringLiteral("%1 closed the connection").arg(m_address.toString()));
        return failErrno();
    }
    return PortError::None;  // more waits: the next call takes it
}

void NetworkPort::answer(unsigned char verb, unsigned char option)
{
    const bool ours = option == kOptBinary || option == kOptSuppressGoAhead || option == kOptComPort;
    if (option == kOptComPort && (verb == kDo || verb == kDont)) m_comPortAnswer = verb == kDo ? 1 : -1;
    // We offered the options we use; anything else the server asks for is declined, once: a
    // request repeated after its answer changes nothing, and answering each of a flood would
    // fill a line whose server never reads.
    if (ours || (verb != kDo && verb != kWill)) return;
    if (m_declined.contains(qMakePair(verb, option)) || m_declined.size() >= 256) return;
    m_declined.append(qMakePair(verb, option));
    m_control.append(char(kIac)).append(char(verb == kDo ? kWont : kDont)).append(char(option));
    flushControl();
}

void NetworkPort::takeIn(const char* bytes, qsizetype n)
{
    if (m_address.protocol != NetworkAddress::Rfc2217) {
        m_data.append(bytes, n);
        return;
    }
    m_telnet.takeIn(bytes, n, m_data);
}
