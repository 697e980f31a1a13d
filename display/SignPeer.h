#pragma once
// The sign's side of the line, without the line: bytes in, frames out, each frame judged
// (length, checksum, command), applied to the sign's memory and answered, or misanswered on
// purpose for the tests. Bytes may come at any pace and in any split; a frame left unfinished
// for half a second is dropped so the next one starts clean.
#include "display/SignMemory.h"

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
    int paceBaud = 0;       // replies take as long as frame and reply need on a wire this fast
};

struct FrameEvent {
    int command = 0;
    QByteArray payload;
    bool checksumOk = false;
    int status = 0;
    QByteArray reply;  // empty: no reply
    QString note;      // "dropped", "silent", "corrupted", "forced status"
    int delayMs = 0;   // wait this long before the reply goes out
    bool hangUp = false;
};

class SignPeer {
public:
    explicit SignPeer(const Misbehaviour& misbehaviour = Misbehaviour());

    // The frames the bytes complete, each with its reply.
    std::vector<FrameEvent> feed(QByteArrayView bytes, qint64 nowMs);

    const SignMemory& memory() const { return m_memory; }
    int framesSeen() const { return m_frames; }

    // The reply to command c with a status: c, 1, status, checksum.
    static QByteArray Reply(int command, int status);

private:
    FrameEvent judge(int command, const QByteArray& payload, int checksum, qint64 nowMs);

    Misbehaviour m_bad;
    QRandomGenerator m_random;
    SignMemory m_memory;
    QByteArray m_pending;
    qint64 m_lastByteMs = 0;
    int m_frames = 0;
};
