#pragma once
// The simulated sign on a real line: a pseudo-terminal registered as a simulated display (a
// link in the ports folder, named by the display name, removed when the peer ends), frames
// read at any pace and answered as the sign does, each frame logged as one JSON line and the
// sign's memory dumped as JSON when asked.
#include "display/SignPeer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>

class QSocketNotifier;

class DisplayPeer : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString name = QStringLiteral("Lucebox Display");
        QString logPath;   // one JSON line per frame, when set
        QString dumpPath;  // the memory as JSON after every frame, when set
        bool registerPort = true;
        Misbehaviour misbehaviour;
    };

    explicit DisplayPeer(Options options, QObject* parent = nullptr);
    ~DisplayPeer() override;

    // Opens the pseudo-terminal and registers it. False with a reason when that fails.
    bool start(QString* error);

    QString devicePath() const { return m_devicePath; }
    QString linkPath() const { return m_linkPath; }
    QString displayName() const { return m_displayName; }
    const SignMemory& memory() const { return m_peer.memory(); }
    // Milliseconds on the peer's clock (the clock the sign memory's times are taken on).
    qint64 nowMs() const { return m_clock.elapsed(); }
    qint64 lastChangeMs() const { return m_lastChangeMs; }

signals:
    void memoryChanged();
    void hungUp();

private:
    void onReadable();
    void sendReply(const QByteArray& reply);
    void writeLog(const FrameEvent& e);
    void writeDump();
    void closeLine();
    bool registerLink(QString* error);

    Options m_options;
    SignPeer m_peer;
    QElapsedTimer m_clock;
    int m_master = -1;
    int m_slaveKeep = -1;
    QSocketNotifier* m_notifier = nullptr;
    QString m_devicePath;
    QString m_linkPath;
    QString m_displayName;
    QFile m_log;
    qint64 m_lastChangeMs = 0;
};
