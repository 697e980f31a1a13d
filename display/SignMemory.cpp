/*
 * Carries out the link's commands on the sign's memory. ApplyFrame() checks a frame's length,
 * stores what it carries and returns the status for the reply, while clockAt() and toJson() read
 * the result back. Message and logo data arrive in numbered chunks, and a chunk counter of -1
 * means that no run is open, so the next chunk must have index 0.
 */
#include "display/SignMemory.h"

#include "link/DownloadTransfer.h"

#include <QJsonArray>

namespace {

// Puts a chunk at index * 32 of data, where index counts on past 255 from the chunk before.
// The first chunk (index 0 right after the command before it) starts the data anew. A chunk
// sent again (its reply was lost) replaces the last one.
bool PlaceChunk(QByteArray& data, int& chunksSeen, const QByteArray& payload)
{
    // The first byte is the index and the rest is data.
    const int index = std::uint8_t(payload[0]);
    if (chunksSeen < 0) {
        if (index != 0) return false;
        data.clear();
        chunksSeen = 0;
    }
    // Stepping back one lets the repeat overwrite its first copy. After 257 chunks, index 0 is the
    // repeat of chunk 256 and index 1 is the next; anything else is refused with the data and the
    // count unchanged.
    if (chunksSeen > 0 && index == ((chunksSeen - 1) & 0xFF)) --chunksSeen;
    if (index != (chunksSeen & 0xFF)) return false;
    const qsizetype offset = qsizetype(chunksSeen) * 32;
    // A chunk shorter than 32 bytes leaves a gap before the next one's place, filled with 0xFF.
    // The truncation after it removes the earlier copy of a repeated chunk.
    if (data.size() < offset) data.resize(offset, char(0xFF));
    data.truncate(offset);
    data.append(payload.mid(1));
    ++chunksSeen;
    return true;
}

QJsonArray ToArray(const auto& values)
{
    QJsonArray a;
    // The cast gives QJsonValue one exact constructor for bytes and 32-bit counts alike.
    for (auto v : values) a.append(qint64(v));
    return a;
}

}  // namespace

QDateTime SignMemory::clockAt(qint64 nowMs) const
{
    // Until a clock sync arrives the computer's own time is used. Afterwards nowMs must come from
    // the same clock as the one given to ApplyFrame().
    if (!clockSetTo.isValid()) return QDateTime::currentDateTime();
    return clockSetTo.addMSecs(nowMs - clockSetAtMs);
}

int ApplyFrame(SignMemory& m, int command, const QByteArray& payload, qint64 nowMs)
{
    // Payload lengths by command number; 4 and 8 are the chunked ones, which take an index and 1
    // to 32 bytes of data.
    static const int kLength[10] = {-1, 5, 8, 16, -1, 3, 8, 2, -1, 7};
    if (command < 1 || command > 9) return kStatusUnknownCommand;
    const bool chunked = command == 4 || command == 8;
    if (chunked ? (payload.size() < 2 || payload.size() > 33) : payload.size() != kLength[command])
        return kStatusBadLength;
    // A chunked command ends when another command comes.
    if (command != 4) m.messageChunks = -1;
    // An unknown command or a wrong length has returned by now and leaves an open run as it was. A
    // frame refused further down has already ended it.
    if (command != 8) m.logoChunks = -1;

    auto byte = [&payload](int i) { return std::uint8_t(payload[i]); };
    switch (command) {
    case 1:
        // The pattern follows the mode byte. It is compared first, so a mismatch changes neither
        // the mode nor the count of downloads.
        if (!std::equal(kDownloadGuardPattern.begin(), kDownloadGuardPattern.end(), payload.begin() + 1,
                        [](std::uint8_t a, char b) { return a == std::uint8_t(b); }))
            return kStatusBadGuard;
        m.lastMode = byte(0);
        ++m.downloads;
        break;
    case 2:
        for (int i = 0; i < 8; ++i) m.rowAttributes[i] = byte(i);
        break;
    case 3:
        // High byte first: 0x01 0x2C is 300 bytes per line.
        for (int i = 0; i < 8; ++i) m.rowLengths[i] = std::uint32_t(byte(2 * i)) << 8 | byte(2 * i + 1);
        break;
    case 4:
        if (!PlaceChunk(m.messageData, m.messageChunks, payload)) return kStatusBadChunk;
        break;
    case 5:
        // Another height refuses the whole frame, brightness included, whereas a brightness out of
        // range is only clamped: 0 becomes 1 and 9 becomes 5.
        if (byte(0) != 12 && byte(0) != 16) return kStatusBadLength;
        m.pixelHeight = byte(0);
        m.brightness = std::clamp(int(byte(1)), 1, 5);
        break;
    case 6:
        for (int i = 0; i < 8; ++i) m.overlays[i] = byte(i);
        break;
    case 7:
        m.logoBytesPerLine = std::uint32_t(byte(0)) << 8 | byte(1);
        // A zero length removes the logo. Any other length leaves the old data until new chunks
        // replace it.
        if (m.logoBytesPerLine == 0) m.logoData.clear();
        break;
    case 8:
        if (!PlaceChunk(m.logoData, m.logoChunks, payload)) return kStatusBadChunk;
        break;
    case 9: {
        // Each byte holds two decimal digits, and the year takes two bytes: 0x20 0x25 gives 20 *
        // 100 + 25 = 2025.
        auto bcd = [&](int i) { return (byte(i) >> 4) * 10 + (byte(i) & 0x0F); };
        const QDate date(bcd(0) * 100 + bcd(1), bcd(2), bcd(3));
        const QTime time(bcd(4), bcd(5), bcd(6));
        // Checked before anything is stored, so an impossible date or time leaves the clock
        // running as it was.
        if (!date.isValid() || !time.isValid()) return kStatusBadLength;
        m.clockSetTo = QDateTime(date, time);
        m.clockSetAtMs = nowMs;
        break;
    }
    }
    return kStatusOk;
}

QJsonObject SignMemory::toJson() const
{
    QJsonObject o;
    o[QStringLiteral("mode")] = lastMode == 1   ? QStringLiteral("send")
                                : lastMode == 0 ? QStringLiteral("download")
                                                : QStringLiteral("none");
    o[QStringLiteral("downloads")] = downloads;
    o[QStringLiteral("rowAttributes")] = ToArray(rowAttributes);
    o[QStringLiteral("rowLengths")] = ToArray(rowLengths);
    o[QStringLiteral("overlays")] = ToArray(overlays);
    o[QStringLiteral("pixelHeight")] = pixelHeight;
    o[QStringLiteral("brightness")] = brightness;
    o[QStringLiteral("logoBytesPerLine")] = qint64(logoBytesPerLine);
    o[QStringLiteral("logoData")] = QString::fromLatin1(logoData.toHex());
    o[QStringLiteral("messageData")] = QString::fromLatin1(messageData.toHex());
    // The time as it was last set, not the running time; empty if it never was.
    o[QStringLiteral("clock")] = clockSetTo.isValid() ? clockSetTo.toString(Qt::ISODate) : QString();
    QJsonArray rows;
    for (int i = 0; i < 8; ++i) {
        QJsonObject r;
        // The raw attribute byte is listed above; here it is split into the same fields that the
        // animator reads from it.
        const std::uint8_t a = rowAttributes[i];
        r[QStringLiteral("shown")] = rowShown(i);
        r[QStringLiteral("bytesPerLine")] = qint64(rowLengths[i]);
        r[QStringLiteral("effect")] = a & 7;
        r[QStringLiteral("speed")] = ((a >> 4) & 7) + 1;
        r[QStringLiteral("blink")] = bool(a & 0x08);
        r[QStringLiteral("border")] = bool(a & 0x80);
        r[QStringLiteral("overlay")] = overlays[i];
        rows.append(r);
    }
    o[QStringLiteral("rows")] = rows;
    return o;
}
