/*
 * Incoming bytes gather in one pending buffer; whole frames are cut from its front and judged in
 * order. A frame meets the checksum test first, then a forced status or the sign's memory, and
 * last the misbehaviour that may spoil its reply. The frame count and the random generator live on
 * between calls, so what happens to a frame depends on those before it.
 */
#include "display/SignPeer.h"

#include "link/SerialPort.h"

SignPeer::SignPeer(const Misbehaviour& misbehaviour) : m_bad(misbehaviour), m_random(misbehaviour.seed) {}

QByteArray SignPeer::Reply(int command, int status)
{
    QByteArray reply(4, '\0');
    reply[0] = char(command);
    reply[1] = 1;
    reply[2] = char(status);
    // The sum of the three bytes before it, cut to 8 bits: command 5 with status 2 gives 5, 1, 2,
    // 8.
    reply[3] = char(command + 1 + status);
    return reply;
}

std::vector<FrameEvent> SignPeer::feed(QByteArrayView bytes, qint64 nowMs)
{
    constexpr qint64 kStaleMs = 500;
    if (!m_pending.isEmpty() && nowMs - m_lastByteMs > kStaleMs) m_pending.clear();
    m_pending.append(bytes);
    m_lastByteMs = nowMs;

    std::vector<FrameEvent> events;
    while (m_pending.size() >= 2) {
        const int length = std::uint8_t(m_pending[1]);
        // Three bytes go with the payload (command, length, checksum), so a length of 4 waits for
        // 7 bytes.
        if (m_pending.size() < length + 3) break;
        const int command = std::uint8_t(m_pending[0]);
        const QByteArray payload = m_pending.mid(2, length);
        const int checksum = std::uint8_t(m_pending[2 + length]);
        m_pending.remove(0, length + 3);
        events.push_back(judge(command, payload, checksum, nowMs));
        // Bytes behind the frame that ends the line are discarded unjudged.
        if (events.back().hangUp) {
            m_pending.clear();
            break;
        }
    }
    return events;
}

FrameEvent SignPeer::judge(int command, const QByteArray& payload, int checksum, qint64 nowMs)
{
    FrameEvent e;
    e.command = command;
    e.payload = payload;
    // Frames with a bad checksum count too; with dropEvery 3, frames 3, 6 and 9 get no reply.
    const int n = ++m_frames;
    e.checksumOk = checksum == CSerialPort::ComputeChecksum(std::uint8_t(command), std::uint8_t(payload.size()),
                                                            reinterpret_cast<const std::uint8_t*>(payload.constData()));
    if (!e.checksumOk) {
        e.status = kStatusBadChecksum;
    } else if (m_bad.status && (m_bad.statusCommand == 0 || m_bad.statusCommand == command)) {
        e.status = m_bad.status;
        e.note = QStringLiteral("forced status");
    } else {
        e.status = ApplyFrame(m_memory, command, payload, nowMs);
    }
    e.reply = Reply(command, e.status);

    if (m_bad.silentCommand == command) {
        e.reply.clear();
        e.note = QStringLiteral("silent");
    } else if ((m_bad.dropEvery > 0 && n % m_bad.dropEvery == 0) ||
               (m_bad.dropRate > 0 && m_random.generateDouble() < m_bad.dropRate)) {
        e.reply.clear();
        e.note = QStringLiteral("dropped");
    } else if (m_bad.corruptEvery > 0 && n % m_bad.corruptEvery == 0) {
        // Inverting all the bits can never give the right checksum back.
        e.reply[3] = char(~std::uint8_t(e.reply[3]));
        e.note = QStringLiteral("corrupted");
    }
    e.delayMs = m_bad.delayMs;
    // Ten bits a byte for the payload, 3 frame bytes and 4 reply bytes: 5 payload bytes at 9600
    // baud add 12 ms.
    if (m_bad.paceBaud > 0) e.delayMs += int((payload.size() + 3 + 4) * 10 * 1000LL / m_bad.paceBaud);
    e.hangUp = m_bad.hangUpAfter > 0 && n >= m_bad.hangUpAfter;
    if (e.hangUp) e.reply.clear();
    return e;
}
