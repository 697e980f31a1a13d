#include "core/link/SerialPort.h"

#include "core/link/DisplayRegistry.h"
#include "core/link/LineSpeed.h"

#include <QElapsedTimer>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace {

SerialPort::IoctlFunction g_ioctl = [](int fd, unsigned long request, void* argument) {
    return ::ioctl(fd, request, argument);
};

// Pseudo-terminal slaves (/dev/pts/N) have the majors 136 to 143.
bool isPseudoTerminal(dev_t device) { return major(device) >= 136 && major(device) <= 143; }

// The device of this process's controlling terminal (field 7 of its stat file); 0 for none. The
// thread's own file says the same as the process's without the kernel adding up every thread's
// times for it.
dev_t controllingTerminal()
{
    int fd = ::open("/proc/thread-self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    if (n <= 0) return 0;
    const QByteArray line = QByteArray::fromRawData(text, n);
    const qsizetype close = line.lastIndexOf(')');  // the command name may hold blanks
    if (close < 0) return 0;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 5) return 0;
    const unsigned value = fields[4].toUInt();
    return makedev((value >> 8) & 0xFFF, (value & 0xFF) | ((value >> 12) & 0xFFF00));
}

// A terminal with hardware behind it: the kernel lists it in the tty class with a device.
bool isHardwareTerminal(dev_t device)
{
    const QString node = QStringLiteral("/sys/dev/char/%1:%2").arg(major(device)).arg(minor(device));
    if (!QFileInfo::exists(QStringLiteral("/sys/dev/char"))) {
        // No sysfs (a bare container): leave out only the consoles and the virtual terminals.
        return major(device) != 5 && !(major(device) == 4 && minor(device) < 64);
    }
    return QFileInfo(node + QStringLiteral("/subsystem")).symLinkTarget().endsWith(QLatin1String("/tty")) &&
           QFileInfo::exists(node + QStringLiteral("/device"));
}

}  // namespace

SerialPort::IoctlFunction SerialPort::setIoctlForTesting(IoctlFunction function)
{
    const IoctlFunction old = g_ioctl;
    g_ioctl = function;
    return old;
}

PortError::Kind SerialPort::refuseAsLine(const struct stat& info, dev_t own)
{
    if (!S_ISCHR(info.st_mode)) return PortError::NotSerialDevice;
    if ((major(info.st_rdev) == 5 && minor(info.st_rdev) == 0) || (own != 0 && info.st_rdev == own))
        return PortError::OwnTerminal;
    // A pseudo-terminal is another program's end of a line: only this user's programs are signs.
    if (isPseudoTerminal(info.st_rdev))
        return info.st_uid == ::geteuid() ? PortError::None : PortError::ForeignTerminal;
    if (isHardwareTerminal(info.st_rdev)) return PortError::None;
    return PortError::NotSerialDevice;
}

void SerialPort::requestLowLatency(int fd)
{
    // USB adapters hold received bytes for their latency timer (up to 16 ms) before passing them
    // on; in low-latency mode the kernel's drivers pass them on at once (FTDI: a 1 ms timer).
    // Lines that do not know the request (a pseudo-terminal) simply refuse it.
    struct serial_struct serial;
    std::memset(&serial, 0, sizeof serial);
    if (g_ioctl(fd, TIOCGSERIAL, &serial) != 0) return;
    if (serial.flags & ASYNC_LOW_LATENCY) return;
    serial.flags |= ASYNC_LOW_LATENCY;
    g_ioctl(fd, TIOCSSERIAL, &serial);
}

namespace {

// Milliseconds left of a budget, or -1 for none; never below 0.
int remaining(std::uint32_t budgetMs, const QElapsedTimer& clock)
{
    if (budgetMs == SerialPort::kInfinite) return -1;
    const qint64 left = qint64(budgetMs) - clock.elapsed();
    return left > 0 ? int(std::min<qint64>(left, INT32_MAX)) : 0;
}

int smaller(int a, int b)
{
    if (a < 0) return b;
    if (b < 0) return a;
    return std::min(a, b);
}

}  // namespace

SerialPort::~SerialPort() { close(); }

bool SerialPort::checkOpen()
{
    succeed();
    if (m_fd >= 0) return true;
    fail(PortError::NotOpen);
    return false;
}

PortError::Kind SerialPort::open(const QString& devicePath)
{
    succeed();
    if (m_fd >= 0) return fail(PortError::AlreadyOpen);
    const QByteArray path = devicePath.toLocal8Bit();
    // A path where simulated displays register is held to the port list's rules.
    if (const std::optional<UserMessage> why = refuseUnsafeRegisteredPort(devicePath))
        return fail(why->key == MessageKey::RegistryNotRunning ? PortError::DisplayStopped : PortError::NotOwnDisplay,
                    messageLine(QString(), *why));
    // Only a serial device or a pseudo-terminal is a sign's line: anything else is refused before
    // it is opened, and again (against a swap of the name) once it is open.
    struct stat before;
    if (::stat(path.constData(), &before) != 0) return failErrno();
    const dev_t ownTerminal = controllingTerminal();
    if (const PortError::Kind refusal = refuseAsLine(before, ownTerminal); refusal != PortError::None)
        return fail(refusal);
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failErrno();

    // Not shared: the kernel's exclusive mode keeps other users out, and the lock keeps out
    // other programs that lock their ports (also when they run as root).
    int error = 0;                              // what the system refused
    PortError::Kind refusal = PortError::None;  // or what this port refuses
    struct stat opened;
    if (::fstat(fd, &opened) != 0) {
        error = errno;
    } else if (opened.st_rdev != before.st_rdev || !S_ISCHR(opened.st_mode)) {
        refusal = PortError::NotSerialDevice;
    } else if (const PortError::Kind again = refuseAsLine(opened, ownTerminal); again != PortError::None) {
        refusal = again;
    } else if (!isatty(fd)) {
        refusal = PortError::NotSerialDevice;
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? EBUSY : errno;
    } else {
        ::ioctl(fd, TIOCEXCL);
        struct termios tio;
        if (tcgetattr(fd, &tio) != 0) {
            error = errno;
        } else {
            // A raw line: no echo, no line editing, no translation of any byte. With VMIN 1 a
            // read that finds nothing says so (EAGAIN) and only a hung-up line reads as 0.
            cfmakeraw(&tio);
            tio.c_cflag |= CLOCAL | CREAD;
            tio.c_cc[VMIN] = 1;
            tio.c_cc[VTIME] = 0;
            if (tcsetattr(fd, TCSANOW, &tio) != 0) error = errno;
        }
    }
    if (error || refusal != PortError::None) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return refusal != PortError::None ? fail(refusal) : failErrno(error);
    }
    requestLowLatency(fd);
    m_fd = fd;
    m_lineBaud = 0;
    // Until a read time-out is set, a read takes what has arrived and returns.
    m_readsReturnAtOnce = true;
    m_readTotalMs = 0;
    return PortError::None;
}

PortError::Kind SerialPort::close()
{
    succeed();
    if (m_fd < 0) return PortError::None;
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
    return PortError::None;
}

PortError::Kind SerialPort::configure(std::uint32_t baudRate, std::uint8_t byteSize, std::uint8_t parity,
                                      std::uint8_t stopBits)
{
    if (!checkOpen()) return lastError().kind;
    if (byteSize < 5 || byteSize > 8 || parity > kSpaceParity || stopBits > kTwoStopBits)
        return fail(PortError::InvalidArgument);
    struct termios tio;
    if (tcgetattr(m_fd, &tio) != 0) return failErrno();
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag = (tio.c_cflag & ~CSIZE) | sizes[byteSize - 5];
    tio.c_cflag &= ~(PARENB | PARODD | CMSPAR);
    switch (parity) {
    case kOddParity: tio.c_cflag |= PARENB | PARODD; break;
    case kEvenParity: tio.c_cflag |= PARENB; break;
    case kMarkParity: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case kSpaceParity: tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (parity != kNoParity) tio.c_iflag |= INPCK;
    else tio.c_iflag &= ~INPCK;
    if (stopBits == kOneStopBit) tio.c_cflag &= ~CSTOPB;
    else tio.c_cflag |= CSTOPB;  // with 5 data bits the kernel makes it one and a half
    if (tcsetattr(m_fd, TCSANOW, &tio) != 0) return failErrno();
    if (const int e = setLineSpeed(m_fd, baudRate)) return failErrno(e);
    m_lineBaud = baudRate;
    return PortError::None;
}

PortError::Kind SerialPort::setReadTimeout(std::uint32_t totalMs)
{
    if (!checkOpen()) return lastError().kind;
    m_readsReturnAtOnce = false;
    m_readTotalMs = totalMs <= 1 ? 1 : totalMs;
    return PortError::None;
}

int SerialPort::waitFor(short events, int timeoutMs, short* revents)
{
    struct pollfd p = {m_fd, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        *revents = n == 0 ? 0 : p.revents;
        // The other end hung up (an adapter pulled out, a simulator gone).
        if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & events)) return EIO;
        return 0;
    }
}

PortError::Kind SerialPort::write(const void* data, std::uint32_t count, std::uint32_t* written, std::uint32_t waitMs)
{
    std::uint32_t local = 0;
    std::uint32_t& sent = written ? *written : local;
    sent = 0;
    const char* bytes = static_cast<const char*>(data);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        std::uint32_t taken = 0;
        const PortError::Kind e = writeAvailable(bytes + sent, count - sent, &taken);
        sent += taken;
        if (e != PortError::None) return e;
        if (sent == count) return PortError::None;
        const int left = remaining(waitMs, clock);
        if (left == 0) return fail(PortError::TimedOut);
        short revents = 0;
        if (const int waitError = waitFor(POLLOUT, left, &revents)) return failErrno(waitError);
    }
}

PortError::Kind SerialPort::read(void* buffer, std::uint32_t count, std::uint32_t* read, std::uint32_t waitMs)
{
    std::uint32_t local = 0;
    std::uint32_t& got = read ? *read : local;
    got = 0;
    char* bytes = static_cast<char*>(buffer);
    const std::uint32_t totalMs = m_readTotalMs;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        std::uint32_t arrived = 0;
        const PortError::Kind e = readAvailable(bytes + got, count - got, &arrived);
        got += arrived;
        if (e != PortError::None) return e;
        if (got == count) return PortError::None;
        if (m_readsReturnAtOnce && totalMs == 0) return PortError::None;
        int timeout = totalMs ? remaining(totalMs, clock) : -1;
        if (timeout == 0) return PortError::None;  // the total read time-out has passed: what arrived
        const int waitLeft = remaining(waitMs, clock);
        if (waitLeft == 0) return fail(PortError::TimedOut);
        timeout = smaller(timeout, waitLeft);
        short revents = 0;
        if (const int waitError = waitFor(POLLIN, timeout, &revents)) return failErrno(waitError);
    }
}

PortError::Kind SerialPort::writeAvailable(const char* bytes, std::uint32_t count, std::uint32_t* taken)
{
    *taken = 0;
    if (!checkOpen()) return lastError().kind;
    while (*taken < count) {
        const ssize_t n = ::write(m_fd, bytes + *taken, count - *taken);
        if (n > 0) {
            *taken += std::uint32_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        return failErrno(n == 0 ? EIO : errno);
    }
    return PortError::None;
}

PortError::Kind SerialPort::readAvailable(void* buffer, std::uint32_t count, std::uint32_t* got)
{
    *got = 0;
    if (!checkOpen()) return lastError().kind;
    char* bytes = static_cast<char*>(buffer);
    while (*got < count) {
        const ssize_t n = ::read(m_fd, bytes + *got, count - *got);
        if (n > 0) {
            *got += std::uint32_t(n);
            continue;
        }
        if (n == 0) return failErrno(EIO);  // a hung-up line reads as end of file
        if (errno == EINTR) continue;
        if (errno == EAGAIN) break;
        return failErrno();
    }
    return PortError::None;
}

PortError::Kind SerialPort::purge()
{
    if (!checkOpen()) return lastError().kind;
    if (tcflush(m_fd, TCIOFLUSH) != 0) return failErrno();
    return PortError::None;
}
