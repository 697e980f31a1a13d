#pragma once
// A scripted far end of a serial line for the tests: a pseudo-terminal whose master this peer
// reads on a thread of its own. It splits what arrives into frames and answers each with what
// the script returns (nothing: stay silent). hangUp() closes the master, as a sign unplugged.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

struct PeerFrame {
    int command = 0;
    QByteArray payload;
    int checksum = 0;
    QByteArray raw;
};

class PtyPeer {
public:
    // Answers frame number `index` (from 0); returns the reply bytes.
    using Script = std::function<QByteArray(int index, const PeerFrame& frame)>;

    explicit PtyPeer(Script script = acknowledge);
    ~PtyPeer();

    const QString& path() const { return m_slavePath; }
    std::vector<PeerFrame> frames() const;
    void hangUp();
    void setScript(Script script);

    // A script that returns this closes the line instead of answering.
    static QByteArray hangUpReply() { return QByteArrayLiteral("\xFFHANG UP"); }

    // The normal acknowledgement: c, 1, 0, c + 1.
    static QByteArray acknowledge(int, const PeerFrame& f);
    static QByteArray ack(int command);

private:
    void run();

    int m_master = -1;
    int m_slaveKeep = -1;  // keeps the terminal alive between the host's opens
    QString m_slavePath;
    Script m_script;
    mutable std::mutex m_mutex;
    std::vector<PeerFrame> m_frames;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
