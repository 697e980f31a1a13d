#pragma once
// The sign's side of the line, without the line: bytes in, frames out, each frame judged
// (length, checksum, command), applied to the sign's memory and answered, or misanswered on
// purpose for the tests. Bytes may come in any split; as a sign's firmware does, a frame whose
// bytes stop for longer than a few byte times is dropped, so the next one starts clean.
#include "simulator/SignMemory.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

#include <vector>

// Misbehaviour on purpose; every field 0 is a well-behaved sign.
struct Misbehaviour {
    int dropEvery = 0;      // no reply to every n-th frame
    double dropRate = 0;    // no reply to a frame with this probability (0 to 1)
    quint32 seed = 1;       // for dropRate
    int corruptEvery = 0;   // every n-th reply gets a wrong checksum byte
    int delayMs = 0;        // every reply waits this long
    int status = 0;         // answer with this status instead of applying the frame ...
    int statusCommand = 0;  // ... for this command only (0: every command)
    int silentCommand = 0;  // never answer this command
    int hangUpAfter = 0;    // close the line after the n-th frame
};

struct FrameEvent {
    int command = 0;
    QByteArray payload;
    bool checksumOk = false;
    int status = 0;
    QByteArray reply;  // empty: no reply
    QString note;      // "dropped", "silent", "corrupted", "forced status"
    int delayMs = 0;   // wait this long before the reply goes out (--delay)
    qint64 atUs = 0;   // when the frame's last byte arrived
    bool hangUp = false;
};

class SignPeer {
public:
    // A few byte times at 9600 baud (a byte takes 1.04 ms there), and never less than 5 ms.
    static constexpr qint64 kDefaultGapUs = 5000;
    // The gap for a line of baud: five byte times, at least kDefaultGapUs.
    static qint64 gapForBaud(int baud);

    // gapUs: the pause between two bytes after which a frame left unfinished is dropped.
    explicit SignPeer(const Misbehaviour& misbehaviour = Misbehaviour(), qint64 gapUs = kDefaultGapUs);

    // The frames the bytes complete, each with its reply; nowUs is when the bytes arrived.
    std::vector<FrameEvent> feed(QByteArrayView bytes, qint64 nowUs);

    const SignMemory& memory() const { return m_memory; }
    int framesSeen() const { return m_frames; }
    // Forgets a frame left unfinished (a new connection starts clean).
    void dropPending() { m_pending.clear(); }

    // The reply to command c with a status: c, 1, status, checksum.
    static QByteArray reply(int command, int status);

private:
    FrameEvent judge(int command, const QByteArray& payload, int checksum, qint64 nowUs);

    Misbehaviour m_bad;
    qint64 m_gapUs;
    QRandomGenerator m_random;
    SignMemory m_memory;
    QByteArray m_pending;
    qint64 m_lastByteUs = 0;
    int m_frames = 0;
};
