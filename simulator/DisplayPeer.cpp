#include "simulator/DisplayPeer.h"

#include "core/base/AtomicFile.h"
#include "core/link/LineSpeed.h"
#include "core/settings/FileMessages.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Sleeps until the monotonic clock of timer reaches dueUs, to the microsecond.
void sleepUntil(const QElapsedTimer& timer, qint64 dueUs)
{
    const qint64 left = dueUs - timer.nsecsElapsed() / 1000;
    if (left <= 0) return;
    struct timespec t = {time_t(left / 1000000), long(left % 1000000) * 1000};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

// The time a byte takes on a line of baud, in microseconds (start bit, 8 data bits, stop bit).
double byteMicroseconds(int baud) { return baud > 0 ? 10.0 * 1000000.0 / baud : 0.0; }

}  // namespace

DisplayPeer::DisplayPeer(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)),
      m_peer(m_options.misbehaviour, SignPeer::gapForBaud(m_options.paceBaud ? m_options.paceBaud : 9600))
{
    m_clock.start();
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(30);
    connect(&m_quiet, &QTimer::timeout, this, &DisplayPeer::writeDump);
}

DisplayPeer::~DisplayPeer()
{
    m_stop = true;
    // A full wake-up pipe already wakes the reader: a write that fails loses nothing.
    if (m_wake[1] >= 0 && ::write(m_wake[1], "x", 1) < 0) {}
    if (m_thread.joinable()) m_thread.join();
    m_registration.unregisterDisplay();
    closeLine();
    writeDump();
    for (int fd : {m_wake[0], m_wake[1], m_logFd})
        if (fd >= 0) ::close(fd);
}

bool DisplayPeer::start(QString* error)
{
    if (!m_options.logPath.isEmpty() && !openLog(error)) return false;
    const bool opened = m_options.listen.isEmpty() ? openPseudoTerminal(error) : openListener(error);
    if (!opened) return false;
    UserMessage notRegistered;
    if (m_options.listen.isEmpty() && m_options.registerPort &&
        !m_registration.registerDisplay(m_options.name, m_devicePath, &notRegistered)) {
        if (error) *error = messageLine(QString(), notRegistered);
        return false;
    }
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (error) *error = systemError();
        return false;
    }
    writeDump();
    m_thread = std::thread(&DisplayPeer::run, this);
    return true;
}

bool DisplayPeer::openLog(QString* error)
{
    // The log carries every frame of a project: it is never written through a link, into a file
    // of another user's or into anything but a regular file (a planted FIFO would hang the sign).
    const QString& path = m_options.logPath;
    struct stat existing;
    if (::lstat(QFile::encodeName(path).constData(), &existing) == 0 && !S_ISREG(existing.st_mode) &&
        !S_ISLNK(existing.st_mode)) {
        if (error) *error = QStringLiteral("the log %1 is not written: it is not a regular file").arg(path);
        return false;
    }
    m_logFd = ::open(QFile::encodeName(path).constData(),
                     O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    QString why;
    struct stat st;
    if (m_logFd < 0)
        why = errno == ELOOP ? QStringLiteral("it is a symbolic link, which is not followed") : systemError();
    else if (::fstat(m_logFd, &st) != 0) why = systemError();
    else if (!S_ISREG(st.st_mode)) why = QStringLiteral("it is not a regular file");
    else if (st.st_uid != ::geteuid()) why = QStringLiteral("it belongs to another user");
    if (why.isEmpty()) {
        ::fcntl(m_logFd, F_SETFL, ::fcntl(m_logFd, F_GETFL) & ~O_NONBLOCK);
        m_logBytes = st.st_size;
        return true;
    }
    if (m_logFd >= 0) ::close(m_logFd);
    m_logFd = -1;
    if (error) *error = QStringLiteral("the log %1 is not written: %2").arg(path, why);
    return false;
}

bool DisplayPeer::openPseudoTerminal(QString* error)
{
    m_lineFd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_lineFd < 0 || grantpt(m_lineFd) != 0 || unlockpt(m_lineFd) != 0) {
        if (error) *error = QStringLiteral("cannot make a pseudo-terminal: %1").arg(systemError());
        return false;
    }
    ::fcntl(m_lineFd, F_SETFL, ::fcntl(m_lineFd, F_GETFL) | O_NONBLOCK);
    m_devicePath = QString::fromLocal8Bit(ptsname(m_lineFd));
    // The peer keeps the terminal's other end open too, so a host that closes its end between
    // transfers does not hang the line up.
    m_slaveKeep = ::open(ptsname(m_lineFd), O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios tio;
    if (m_slaveKeep >= 0 && tcgetattr(m_slaveKeep, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(m_slaveKeep, TCSANOW, &tio);
    }
    return true;
}

bool DisplayPeer::openListener(QString* error)
{
    const qsizetype colon = m_options.listen.lastIndexOf(u':');
    QString host = m_options.listen.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
    const QString port = m_options.listen.mid(colon + 1);
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    // Without a host the sign serves this machine alone; 0.0.0.0 or [::] serve every interface.
    if (host.isEmpty()) host = QStringLiteral("127.0.0.1");
    if (colon < 0 || ::getaddrinfo(host.toUtf8().constData(), port.toUtf8().constData(), &hints, &result) != 0) {
        if (error) *error = QStringLiteral("--listen takes HOST:PORT, not %1").arg(m_options.listen);
        return false;
    }
    for (addrinfo* ai = result; ai && m_listenFd < 0; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        if (fd < 0) continue;
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, 4) == 0) m_listenFd = fd;
        else ::close(fd);
    }
    freeaddrinfo(result);
    if (m_listenFd < 0) {
        if (error) *error = QStringLiteral("cannot listen on %1: %2").arg(m_options.listen, systemError());
        return false;
    }
    // The address as a host reaches it (the port the system chose, when 0 was asked for).
    sockaddr_storage bound = {};
    socklen_t length = sizeof bound;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&bound), &length);
    char name[NI_MAXHOST], service[NI_MAXSERV];
    ::getnameinfo(reinterpret_cast<sockaddr*>(&bound), length, name, sizeof name, service, sizeof service,
                  NI_NUMERICHOST | NI_NUMERICSERV);
    const QString h = QString::fromLatin1(name);
    m_devicePath = QStringLiteral("tcp://%1:%2").arg(h.contains(u':') ? u'[' + h + u']' : h, QLatin1String(service));
    return true;
}

void DisplayPeer::closeLine()
{
    for (int* fd : {&m_slaveKeep, &m_lineFd, &m_listenFd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

SignMemory DisplayPeer::memory() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_peer.memory();
}

void DisplayPeer::run()
{
    // A reply leaves when its wire time is over: the kernel may otherwise let this thread's
    // sleeps run up to 50 us long (the default timer slack), which the host would count as the
    // sign's slowness on every frame.
    ::prctl(PR_SET_TIMERSLACK, 1UL);
    while (!m_stop) {
        struct pollfd fds[3];
        nfds_t n = 0;
        fds[n++] = {m_wake[0], POLLIN, 0};
        const bool listening = m_listenFd >= 0 && m_lineFd < 0;
        if (m_lineFd >= 0) fds[n++] = {m_lineFd, POLLIN, 0};
        if (listening) fds[n++] = {m_listenFd, POLLIN, 0};
        int timeout = -1;
        if (!m_replies.empty()) {
            const qint64 left = m_replies.front().dueUs - nowUs();
            // The last stretch is slept exactly; poll's milliseconds are too coarse for it.
            timeout = left > 2000 ? int((left - 1000) / 1000) : 0;
        }
        if (m_listenFd >= 0 && m_lineFd >= 0) {
            // A client that holds the line without a word is let go, so the next one is served.
            const qint64 idleLeftMs = (m_lastClientUs + qint64(m_options.idleTimeoutS) * 1000000 - nowUs()) / 1000;
            if (idleLeftMs <= 0) {
                dropClient(QStringLiteral("idle for %1 s").arg(m_options.idleTimeoutS));
                continue;
            }
            timeout = timeout < 0 ? int(std::min<qint64>(idleLeftMs, INT32_MAX)) : std::min(timeout, int(idleLeftMs));
        }
        const int ready = ::poll(fds, n, timeout);
        if (ready < 0 && errno != EINTR) break;
        if (m_stop) break;
        for (nfds_t i = 1; i < n && ready > 0; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (fds[i].fd == m_listenFd) {
                const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (client >= 0) {
                    const int on = 1;
                    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                    m_lineFd = client;
                    m_lastClientUs = nowUs();
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_peer.dropPending();
                }
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::read(m_lineFd, buffer, sizeof buffer);
            if (got > 0) {
                m_lastClientUs = nowUs();
                takeIn(buffer, got, nowUs());
            } else if (m_listenFd >= 0 && (got == 0 || (errno != EAGAIN && errno != EINTR))) {
                dropClient(QString());  // the host went away: wait for the next connection
            }
        }
        if (!m_replies.empty() && m_replies.front().dueUs - nowUs() <= 2000)
            sleepUntil(m_clock, m_replies.front().dueUs);
        sendDue();
    }
}

void DisplayPeer::dropClient(const QString& why)
{
    if (!why.isEmpty()) say(QStringLiteral("the client is let go: %1").arg(why));
    ::close(m_lineFd);
    m_lineFd = -1;
    m_replies.clear();
    m_rxFreeUs = 0;
}

void DisplayPeer::say(const QString& text) const
{
    std::fprintf(stderr, "lucebox-display: %s\n", text.toLocal8Bit().constData());
}

void DisplayPeer::takeIn(const char* bytes, qint64 n, qint64 now)
{
    std::vector<FrameEvent> events;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_options.paceBaud > 0) {
            // Each byte arrives a byte time after the one before, once the line is free.
            const double byteUs = byteMicroseconds(m_options.paceBaud);
            for (qint64 i = 0; i < n; ++i) {
                m_rxFreeUs = std::max(m_rxFreeUs, double(now)) + byteUs;
                const qint64 arrival = qint64(m_rxFreeUs + 0.5);
                for (FrameEvent& e : m_peer.feed(QByteArrayView(bytes + i, 1), arrival)) events.push_back(std::move(e));
            }
        } else {
            events = m_peer.feed(QByteArrayView(bytes, n), now);
        }
    }
    if (!events.empty() && !m_options.dumpPath.isEmpty()) {
        // The line as the frame came over it: a serial server may put its own settings back
        // once the host has gone.
        const QJsonObject line = lineSettings();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lineOfLastFrame = line;
    }
    bool changed = false;
    for (const FrameEvent& e : events) {
        // The reply leaves when its last byte would reach the host.
        const qint64 replyWire = m_options.paceBaud > 0 ? qint64(4 * byteMicroseconds(m_options.paceBaud) + 0.5) : 0;
        const qint64 due = e.atUs + qint64(e.delayMs) * 1000 + replyWire;
        if (e.status == kStatusOk && e.checksumOk) {
            m_lastChangeMs = e.atUs / 1000;
            changed = true;
        }
        if (e.hangUp) {
            writeLine(logLine(e, -1));
            closeLine();
            m_stop = true;
            QMetaObject::invokeMethod(this, &DisplayPeer::hungUp, Qt::QueuedConnection);
            return;
        }
        if (e.reply.isEmpty()) {
            writeLine(logLine(e, -1));
        } else if (m_replies.size() >= kMaxPendingReplies) {
            // A host that sends faster than the modelled line carries, and never waits for an
            // answer, is not a host: its surplus frames go unanswered, as on a real line.
            writeLine(logLine(e, -1));
        } else {
            m_replies.push_back({e.reply, due, logLine(e, due)});
        }
    }
    if (changed) QMetaObject::invokeMethod(this, &DisplayPeer::memoryChanged, Qt::QueuedConnection);
    QMetaObject::invokeMethod(&m_quiet, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

void DisplayPeer::sendDue()
{
    while (!m_replies.empty() && m_replies.front().dueUs <= nowUs()) {
        PendingReply r = std::move(m_replies.front());
        m_replies.pop_front();
        // A reply the line does not take is a reply the host never gets, as from a real sign: the
        // host's time-out and retries deal with it, and a line that has gone reads as hung up next.
        if (m_lineFd >= 0) {
            // On a socket a host that has gone is a failed send (never SIGPIPE).
            const ssize_t sent = m_listenFd >= 0
                                     ? ::send(m_lineFd, r.bytes.constData(), size_t(r.bytes.size()), MSG_NOSIGNAL)
                                     : ::write(m_lineFd, r.bytes.constData(), size_t(r.bytes.size()));
            if (sent < 0 && m_listenFd >= 0 && errno != EAGAIN && errno != EINTR) {
                dropClient(QString());
                continue;
            }
        }
        const qint64 sent = nowUs();
        // The log line ends with the moment the reply was written.
        r.logLine.chop(1);
        r.logLine += ",\"replySentUs\":" + QByteArray::number(sent) + '}';
        writeLine(r.logLine);
    }
}

QByteArray DisplayPeer::logLine(const FrameEvent& e, qint64 dueUs) const
{
    QJsonObject o;
    o[QStringLiteral("time")] = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    o[QStringLiteral("arrivedUs")] = e.atUs;
    o[QStringLiteral("command")] = e.command;
    o[QStringLiteral("payload")] = QString::fromLatin1(e.payload.toHex());
    o[QStringLiteral("checksum")] = e.checksumOk ? QStringLiteral("ok") : QStringLiteral("bad");
    o[QStringLiteral("status")] = e.status;
    o[QStringLiteral("reply")] = e.reply.isEmpty() ? QJsonValue() : QJsonValue(QString::fromLatin1(e.reply.toHex()));
    if (!e.note.isEmpty()) o[QStringLiteral("note")] = e.note;
    if (e.delayMs) o[QStringLiteral("delayMs")] = e.delayMs;
    if (dueUs >= 0) o[QStringLiteral("replyDueUs")] = dueUs;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void DisplayPeer::writeLine(const QByteArray& line)
{
    if (m_logFd < 0) return;
    const QByteArray text = line + '\n';
    if (m_logBytes + text.size() > m_options.logLimitBytes && m_logBytes > 0) {
        // Turned: the log so far becomes LOG.1 (a rename replaces whatever is there, a link
        // included, and follows none), and a new log begins under the same checks.
        const QByteArray older = QFile::encodeName(m_options.logPath + QStringLiteral(".1"));
        ::close(m_logFd);
        m_logFd = -1;
        QString why;
        if (::rename(QFile::encodeName(m_options.logPath).constData(), older.constData()) != 0 || !openLog(&why)) {
            say(why.isEmpty() ? QStringLiteral("the log %1 cannot be turned: %2").arg(m_options.logPath, systemError())
                              : why);
            return;
        }
        if (!m_logTurned)
            say(QStringLiteral(
                    "the log %1 reached %2 MiB: it goes on anew, the part before is kept as %1.1 (said once)")
                    .arg(m_options.logPath)
                    .arg(m_options.logLimitBytes / (1024 * 1024)));
        m_logTurned = true;
    }
    // The log serves the tests and the curious; a line it cannot take is dropped (said once), and
    // the sign goes on answering.
    const ssize_t n = ::write(m_logFd, text.constData(), size_t(text.size()));
    if (n > 0) m_logBytes += n;
    if (n < 0 && !m_logFailed) {
        m_logFailed = true;
        say(QStringLiteral("the log %1 cannot be written: %2").arg(m_options.logPath, systemError()));
    }
}

QJsonObject DisplayPeer::lineSettings() const
{
    // The settings of the terminal as the host (or a serial server in front of it) left them. A
    // pseudo-terminal keeps speed and stop bits; it always carries 8 data bits without parity.
    QJsonObject o;
    struct termios tio;
    if (m_slaveKeep < 0 || tcgetattr(m_slaveKeep, &tio) != 0) return o;
    std::uint32_t baud = 0;
    if (getLineSpeed(m_slaveKeep, &baud) == 0) o[QStringLiteral("baud")] = qint64(baud);
    o[QStringLiteral("stopBits")] = (tio.c_cflag & CSTOPB) ? 2 : 1;
    return o;
}

void DisplayPeer::writeDump()
{
    if (m_options.dumpPath.isEmpty()) return;
    QJsonObject o;
    QJsonObject line;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        o = m_peer.memory().toJson();
        o[QStringLiteral("frames")] = m_peer.framesSeen();
        line = m_lineOfLastFrame;
    }
    o[QStringLiteral("device")] = m_devicePath;
    o[QStringLiteral("line")] = line.isEmpty() ? lineSettings() : line;
    FileFault fault;
    if (writeFileAtomically(m_options.dumpPath, QJsonDocument(o).toJson(QJsonDocument::Indented), &fault)) {
        m_dumpFailure.clear();
    } else if (const QString why =
                   messageLine(QString(), fileMessage(MessageKey::FileNotWritten, {m_options.dumpPath}, fault));
               why != m_dumpFailure) {
        // Each new reason once: the dump is rewritten whenever the line goes quiet.
        m_dumpFailure = why;
        say(QStringLiteral("the dump: %1").arg(why));
    }
}
