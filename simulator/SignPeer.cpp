/*
 * Cuts the incoming bytes into frames and decides the answer to each. feed collects bytes in
 * m_pending, drops a stale beginning, and hands each complete frame to judge, which applies it to
 * the memory and then spoils or withholds the reply as the misbehaviour asks. Bytes must be fed in
 * order of arrival, with times from one running clock, as the gap is measured between calls.
 */
#include "simulator/SignPeer.h"

namespace {

// The sign's own checksum: the low 8 bits of command, length and every payload byte. Written
// here again on purpose, so that a fault in the host's checksum cannot hide in both ends.
int signChecksum(int command, const QByteArray& payload)
{
    unsigned sum = unsigned(command) + unsigned(payload.size());
    for (char c : payload) sum += std::uint8_t(c);
    return int(sum & 0xFF);
}

}  // namespace

SignPeer::SignPeer(const Misbehaviour& misbehaviour, qint64 gapUs)
    : m_bad(misbehaviour), m_gapUs(gapUs), m_random(misbehaviour.seed)
{}

qint64 SignPeer::gapForBaud(int baud)
{
    if (baud <= 0) return kDefaultGapUs;
    // Ten bits a byte, in microseconds: 1200 baud gives 41666, 9600 gives 5208, and 115200 gives
    // 434, which is raised to 5000.
    return std::max<qint64>(kDefaultGapUs, 5 * 10 * 1000000LL / baud);
}

QByteArray SignPeer::reply(int command, int status)
{
    QByteArray reply(4, '\0');
    reply[0] = char(command);
    reply[1] = 1;
    reply[2] = char(status);
    reply[3] = char(command + 1 + status);
    return reply;
}

std::vector<FrameEvent> SignPeer::feed(QByteArrayView bytes, qint64 nowUs)
{
    // Tested before the new bytes are added, so they start a fresh frame instead of completing the
    // old one.
    if (!m_pending.isEmpty() && nowUs - m_lastByteUs > m_gapUs) m_pending.clear();
    m_pending.append(bytes);
    m_lastByteUs = nowUs;

    std::vector<FrameEvent> events;
    while (m_pending.size() >= 2) {
        const int length = std::uint8_t(m_pending[1]);
        // The 3 are command, length and checksum; an incomplete frame waits for the next call.
        if (m_pending.size() < length + 3) break;
        const int command = std::uint8_t(m_pending[0]);
        const QByteArray payload = m_pending.mid(2, length);
        const int checksum = std::uint8_t(m_pending[2 + length]);
        m_pending.remove(0, length + 3);
        events.push_back(judge(command, payload, checksum, nowUs));
        // Bytes after the frame that closes the line are thrown away unjudged.
        if (events.back().hangUp) {
            m_pending.clear();
            break;
        }
    }
    return events;
}

FrameEvent SignPeer::judge(int command, const QByteArray& payload, int checksum, qint64 nowUs)
{
    FrameEvent e;
    e.command = command;
    e.payload = payload;
    // Counts each complete frame, bad checksums included, so the every-n-th settings count those
    // too.
    const int n = ++m_frames;
    e.checksumOk = checksum == signChecksum(command, payload);
    if (!e.checksumOk) {
        e.status = kStatusBadChecksum;
    } else if (m_bad.status && (m_bad.statusCommand == 0 || m_bad.statusCommand == command)) {
        // The frame is not applied, so the memory stays as it was.
        e.status = m_bad.status;
        e.note = QStringLiteral("forced status");
    } else {
        e.status = applyFrame(m_memory, command, payload, nowUs / 1000);
    }
    e.reply = reply(command, e.status);

    if (m_bad.silentCommand == command) {
        e.reply.clear();
        e.note = QStringLiteral("silent");
    } else if ((m_bad.dropEvery > 0 && n % m_bad.dropEvery == 0) ||
               (m_bad.dropRate > 0 && m_random.generateDouble() < m_bad.dropRate)) {
        // The frame has already been judged, so an accepted one has changed the memory although
        // the host hears nothing; its repeat is judged as a new frame.
        e.reply.clear();
        e.note = QStringLiteral("dropped");
    } else if (m_bad.corruptEvery > 0 && n % m_bad.corruptEvery == 0) {
        // Inverting all the bits makes the byte differ from the right checksum whatever its value.
        e.reply[3] = char(~std::uint8_t(e.reply[3]));
        e.note = QStringLiteral("corrupted");
    }
    e.delayMs = m_bad.delayMs;
    e.atUs = nowUs;
    e.hangUp = m_bad.hangUpAfter > 0 && n >= m_bad.hangUpAfter;
    if (e.hangUp) e.reply.clear();
    return e;
}
