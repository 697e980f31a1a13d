/*
 * Puts a SignPeer behind a pseudo-terminal. Bytes arriving at the master end are fed to the peer,
 * and each event that comes back is logged, dumped, signalled and answered, in that order. start()
 * makes the terminal first, because both the dump and the registered link carry its device path. A
 * hang-up closes the line for good, while the link stays until the object is destroyed.
 */
#include "display/DisplayPeer.h"

#include "app/AtomicFile.h"
#include "link/PortDiscovery.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

DisplayPeer::DisplayPeer(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_peer(m_options.misbehaviour)
{
    // Started here, so nowMs() gives a usable time even before start(). Frames are stamped on this
    // same clock.
    m_clock.start();
}

DisplayPeer::~DisplayPeer()
{
    // Also closes what a start() that failed halfway left open. The link path is set only once
    // registration succeeded, so a link of another display is not removed.
    closeLine();
    if (!m_linkPath.isEmpty()) QFile::remove(m_linkPath);
}

bool DisplayPeer::start(QString* error)
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        if (error)
            *error = QStringLiteral("cannot make a pseudo-terminal: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // This is the path the host opens and the one the registered link points to.
    m_devicePath = QString::fromLocal8Bit(ptsname(m_master));
    // The peer keeps the terminal's other end open too, so a host that closes its end
    // between transfers does not hang the line up.
    m_slaveKeep = ::open(ptsname(m_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // In the terminal's default mode replies would wait for a newline and be echoed back to the
    // peer, and line feeds sent by the host would gain a carriage return. Raw mode passes the
    // binary frames unchanged.
    struct termios tio;
    if (m_slaveKeep >= 0 && tcgetattr(m_slaveKeep, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(m_slaveKeep, TCSANOW, &tio);
    }
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DisplayPeer::onReadable);

    if (!m_options.logPath.isEmpty()) {
        m_log.setFileName(m_options.logPath);
        if (!m_log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            if (error) *error = QStringLiteral("%1: %2").arg(m_options.logPath, m_log.errorString());
            return false;
        }
    }
    // Written once before any frame, so a reader finds the initial memory.
    writeDump();
    return !m_options.registerPort || registerLink(error);
}

bool DisplayPeer::registerLink(QString* error)
{
    const QString folder = SimulatedDisplaysFolder();
    if (!QDir().mkpath(folder)) {
        if (error) *error = QStringLiteral("cannot make the folder %1").arg(folder);
        return false;
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QString base = m_options.name;
    // A slash in the name would be taken as a folder separator in the link's path.
    base.replace(u'/', u'-');
    // The first free name wins: "Lucebox Display", then "Lucebox Display 2", and so on up to 99. A
    // failed link() also moves on to the next number.
    for (int n = 1; n < 100; ++n) {
        const QString name = n == 1 ? base : QStringLiteral("%1 %2").arg(base).arg(n);
        const QString link = folder + u'/' + name;
        const QFileInfo info(link);
        if (info.isSymLink() && !QFileInfo::exists(info.symLinkTarget())) QFile::remove(link);  // left by a crash
        // exists() follows links and is false for a dangling one, so isSymLink() is needed to pass
        // over a dead link that could not be removed.
        if (QFileInfo(link).isSymLink() || QFileInfo::exists(link)) continue;
        if (QFile::link(m_devicePath, link)) {
            m_linkPath = link;
            m_displayName = name;
            return true;
        }
    }
    if (error) *error = QStringLiteral("cannot register %1 in %2").arg(base, folder);
    return false;
}

void DisplayPeer::closeLine()
{
    // The notifier goes before the descriptor it watches. The -1 left behind makes a second call,
    // from the destructor after a hang-up, close nothing, and tells sendReply() that the line is
    // gone.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_slaveKeep >= 0) ::close(m_slaveKeep);
    if (m_master >= 0) ::close(m_master);
    m_slaveKeep = m_master = -1;
}

void DisplayPeer::onReadable()
{
    // What does not fit in the buffer stays in the terminal, and the notifier fires again for it.
    char buffer[1024];
    const ssize_t n = ::read(m_master, buffer, sizeof buffer);
    if (n <= 0) return;
    const qint64 now = m_clock.elapsed();
    for (const FrameEvent& e : m_peer.feed(QByteArrayView(buffer, n), now)) {
        writeLog(e);
        writeDump();  // on disk before the host hears the reply
        // Refused frames are logged and dumped but leave the time of the last change alone.
        if (e.status == kStatusOk && e.checksumOk) {
            m_lastChangeMs = now;
            emit memoryChanged();
        }
        // Neither this event's reply nor the events after it in the same read are handled once the
        // line is closed.
        if (e.hangUp) {
            closeLine();
            emit hungUp();
            return;
        }
        if (e.reply.isEmpty()) continue;
        if (e.delayMs > 0) {
            // The timer does not block reading, so later frames are handled meanwhile. The reply
            // is copied into the lambda, and with this as context the timer lapses if the peer is
            // destroyed first.
            QTimer::singleShot(e.delayMs, this, [this, reply = e.reply] { sendReply(reply); });
        } else {
            sendReply(e.reply);
        }
    }
}

void DisplayPeer::sendReply(const QByteArray& reply)
{
    // A delayed reply can come due after a hang-up has closed the line; it is then dropped.
    if (m_master >= 0) (void)::write(m_master, reply.constData(), size_t(reply.size()));
}

void DisplayPeer::writeLog(const FrameEvent& e)
{
    if (!m_log.isOpen()) return;
    QJsonObject o;
    o[QStringLiteral("time")] = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    o[QStringLiteral("command")] = e.command;
    o[QStringLiteral("payload")] = QString::fromLatin1(e.payload.toHex());
    o[QStringLiteral("checksum")] = e.checksumOk ? QStringLiteral("ok") : QStringLiteral("bad");
    o[QStringLiteral("status")] = e.status;
    // The reply key is present in each line, null when the sign stays silent; note and delayMs
    // appear only when they apply.
    o[QStringLiteral("reply")] = e.reply.isEmpty() ? QJsonValue() : QJsonValue(QString::fromLatin1(e.reply.toHex()));
    if (!e.note.isEmpty()) o[QStringLiteral("note")] = e.note;
    if (e.delayMs) o[QStringLiteral("delayMs")] = e.delayMs;
    m_log.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
    // Flushed per frame, so someone following the log sees each line at once.
    m_log.flush();
}

void DisplayPeer::writeDump()
{
    if (m_options.dumpPath.isEmpty()) return;
    QJsonObject o = m_peer.memory().toJson();
    o[QStringLiteral("device")] = m_devicePath;
    o[QStringLiteral("frames")] = m_peer.framesSeen();
    WriteFileAtomically(m_options.dumpPath, QJsonDocument(o).toJson(QJsonDocument::Indented));
}
