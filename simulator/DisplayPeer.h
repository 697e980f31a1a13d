#pragma once
// The simulated sign on a real line: a pseudo-terminal registered as a simulated display (a link
// in the ports folder, named by the display name, removed when the peer ends), or with --listen a
// TCP port that a host reaches as tcp://HOST:PORT (the loopback address unless a host is given).
// One client is served at a time; a second waits in the system's queue until the first leaves or
// has sent nothing for the idle time-out, and replies a host never reads are capped. Frames are
// read at any pace and answered as the sign does, each logged as one JSON line (never through a
// link or into another user's file); the sign's memory is dumped as JSON when the line goes
// quiet. A log or dump that cannot be written is said on stderr.
//
// The line is served by a thread of its own, so the window's painting never delays a reply. With
// a pace the line is modelled exactly: each byte takes 10 / baud seconds in both directions, so a
// frame has arrived when its last byte would have, and its reply is written when the reply's
// last byte would reach the host. The log gives those times in microseconds.
#include "core/link/DisplayRegistry.h"
#include "simulator/SignPeer.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

class DisplayPeer : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString name = QStringLiteral("Lucebox Display");
        QString logPath;  // one JSON line per frame, when set
        // The most the log grows to: then it is kept as LOG.1 (the one before is dropped) and a
        // new one begins, so a flood of frames takes at most twice this on the disk.
        qint64 logLimitBytes = 64 * 1024 * 1024;
        QString dumpPath;  // the memory as JSON, rewritten when the line goes quiet, when set
        bool registerPort = true;
        QString listen;         // HOST:PORT: a TCP line instead of a pseudo-terminal
        int paceBaud = 0;       // model a line of this speed (0: answer at once)
        int idleTimeoutS = 30;  // with listen: a client silent this long is let go
        Misbehaviour misbehaviour;
    };

    explicit DisplayPeer(Options options, QObject* parent = nullptr);
    ~DisplayPeer() override;

    // Opens the line (and registers it). False with a reason when that fails.
    bool start(QString* error);

    // The pseudo-terminal's path, or the TCP address (tcp://HOST:PORT) with --listen.
    QString devicePath() const { return m_devicePath; }
    QString linkPath() const { return m_registration.linkPath(); }
    QString displayName() const { return m_registration.name(); }
    // What the sign holds now (a copy: the line thread goes on changing it).
    SignMemory memory() const;
    // Milliseconds on the peer's clock (the clock the sign memory's times are taken on).
    qint64 nowMs() const { return m_clock.elapsed(); }
    qint64 lastChangeMs() const { return m_lastChangeMs; }
    // Writes the dump now (also done when the line has been quiet for a moment).
    void writeDump();

signals:
    void memoryChanged();
    void hungUp();

private:
    struct PendingReply {
        QByteArray bytes;
        qint64 dueUs;
        QByteArray logLine;  // the frame's JSON line, finished when the reply is written
    };

    qint64 nowUs() const { return m_clock.nsecsElapsed() / 1000; }
    void run();
    bool openLog(QString* error);
    bool openPseudoTerminal(QString* error);
    void dropClient(const QString& why);
    void say(const QString& text) const;
    bool openListener(QString* error);
    void takeIn(const char* bytes, qint64 n, qint64 nowUs);
    void sendDue();
    void writeLine(const QByteArray& line);
    QByteArray logLine(const FrameEvent& e, qint64 dueUs) const;
    void closeLine();
    QJsonObject lineSettings() const;

    Options m_options;
    SignPeer m_peer;
    mutable std::mutex m_mutex;  // guards m_peer (and its memory) between the line thread and the rest
    QElapsedTimer m_clock;
    std::atomic<qint64> m_lastChangeMs{0};
    int m_lineFd = -1;     // the line: the pseudo-terminal's master end, or the connected host's socket
    int m_slaveKeep = -1;  // keeps the terminal alive between the host's opens; its settings tell the line's
    int m_listenFd = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    static constexpr std::size_t kMaxPendingReplies = 64;
    std::deque<PendingReply> m_replies;
    qint64 m_lastClientUs = 0;  // when the connected client last sent something
    double m_rxFreeUs = 0;      // when the modelled line has carried every byte received so far
    QString m_devicePath;
    QJsonObject m_lineOfLastFrame;  // the line's settings when the last frame arrived (the dump's "line")
    int m_logFd = -1;
    bool m_logFailed = false;
    qint64 m_logBytes = 0;     // the log's size now
    bool m_logTurned = false;  // the first turn to LOG.1 has been said
    QString m_dumpFailure;     // the reason last said
    DisplayRegistration m_registration;
    QTimer m_quiet;  // the dump waits until the line is quiet
};
