/*
 * Turns frames into the sign's state, and that state into JSON. applyFrame checks the command
 * number and the payload length, ends the chunk run of any other command, then overwrites the part
 * of SignMemory the command is about. Message and logo data pass through placeChunk, whose
 * counters stay in SignMemory between calls, so chunks must come in order with no other command
 * between them. clockAt reads back the pair of values that the date command stores.
 */
#include "simulator/SignMemory.h"

#include "core/sign/SignCommands.h"
#include "core/sign/SignVocabulary.h"

#include <QJsonArray>

namespace {

// Puts a chunk at index * 32 of data, where index counts on past 255 from the chunk before.
// The first chunk (index 0 right after the command before it) starts the data anew. A chunk
// sent again (its reply was lost) replaces the last one.
bool placeChunk(QByteArray& data, int& chunksSeen, const QByteArray& payload)
{
    // applyFrame lets through only payloads of two bytes or more, so the index byte and at least
    // one data byte are there.
    const int index = std::uint8_t(payload[0]);
    if (chunksSeen < 0) {
        if (index != 0) return false;
        data.clear();
        chunksSeen = 0;
    }
    // Only the chunk placed last can come again. With 3 chunks in place, index 2 steps the count
    // back to 2, so the chunk lands at offset 64 again and the count returns to 3. After 256
    // chunks, index 255 is a repeat and index 0 goes on at offset 8192.
    if (chunksSeen > 0 && index == ((chunksSeen - 1) & 0xFF)) --chunksSeen;
    if (index != (chunksSeen & 0xFF)) return false;
    const qsizetype offset = qsizetype(chunksSeen) * 32;
    // A sign has a memory of its own size: a host that goes on sending chunks is refused.
    if (offset + payload.size() - 1 > kSignMemoryBytes) return false;
    // A chunk before this one may have been short: 10 bytes in chunk 0 leave bytes 10 to 31 as
    // 0xFF, so that chunk 1 still starts at 32. For a repeated chunk, the truncate below drops its
    // first copy.
    if (data.size() < offset) data.resize(offset, char(0xFF));
    data.truncate(offset);
    data.append(payload.mid(1));
    ++chunksSeen;
    return true;
}

QJsonArray toArray(const auto& values)
{
    QJsonArray a;
    // qint64 holds every std::uint32_t value, which int would not.
    for (auto v : values) a.append(qint64(v));
    return a;
}

}  // namespace

QDateTime SignMemory::clockAt(qint64 nowMs) const
{
    if (!clockSetTo.isValid()) return QDateTime::currentDateTime();
    // Both times are monotonic, so changing the machine's own clock does not move a clock the host
    // has set.
    return clockSetTo.addMSecs(nowMs - clockSetAtMs);
}

int applyFrame(SignMemory& m, int command, const QByteArray& payload, qint64 nowMs)
{
    if (command < kFirstCommand || command > kLastCommand) return kStatusUnknownCommand;
    const bool chunked = isChunkedCommand(command);
    // Fixed-size commands need their exact length, because the cases below read bytes by position.
    if (chunked ? (payload.size() < 2 || payload.size() > kChunkPayloadMax)
                : payload.size() != commandPayloadLength(command))
        return kStatusBadLength;
    // A chunked command ends when another command comes.
    if (command != kCmdMessageData) m.messageChunks = -1;
    // The resets follow the length check: a frame refused above leaves a chunk run going, while
    // one refused further down, say for its guard, has already ended it.
    if (command != kCmdLogoData) m.logoChunks = -1;

    auto byte = [&payload](int i) { return std::uint8_t(payload[i]); };
    switch (command) {
    case kCmdStart:
        // The pattern starts after the mode byte. Both sides are compared unsigned, since a plain
        // char may be negative above 127. Mode and count change only after a match.
        if (!std::equal(kDownloadGuardPattern.begin(), kDownloadGuardPattern.end(), payload.begin() + 1,
                        [](std::uint8_t a, char b) { return a == std::uint8_t(b); }))
            return kStatusBadGuard;
        m.lastMode = byte(0);
        ++m.downloads;
        break;
    case kCmdRowAttributes:
        for (int i = 0; i < 8; ++i) m.rowAttributes[i] = byte(i);
        break;
    case kCmdRowLengths:
        // High byte first: 0x01 0x2C gives 300.
        for (int i = 0; i < 8; ++i) m.rowLengths[i] = std::uint32_t(byte(2 * i)) << 8 | byte(2 * i + 1);
        break;
    case kCmdMessageData:
        if (!placeChunk(m.messageData, m.messageChunks, payload)) return kStatusBadChunk;
        break;
    case kCmdDisplayOptions:
        // Checked before anything is stored, so a refused height leaves the brightness alone too.
        if (byte(0) != 12 && byte(0) != 16) return kStatusBadLength;
        m.pixelHeight = byte(0);
        m.brightness = std::clamp(int(byte(1)), 1, 5);
        break;
    case kCmdOverlays:
        for (int i = 0; i < 8; ++i) m.overlays[i] = byte(i);
        break;
    case kCmdLogoWidth:
        m.logoBytesPerLine = std::uint32_t(byte(0)) << 8 | byte(1);
        // Width 0 removes the logo at once, without waiting for logo chunks.
        if (m.logoBytesPerLine == 0) m.logoData.clear();
        break;
    case kCmdLogoData:
        if (!placeChunk(m.logoData, m.logoChunks, payload)) return kStatusBadChunk;
        break;
    case kCmdDateTime: {
        // Each byte holds two decimal digits: 0x25 gives 25, and the year bytes 0x20 0x25 give
        // 2025.
        auto bcd = [&](int i) { return (byte(i) >> 4) * 10 + (byte(i) & 0x0F); };
        const QDate date(bcd(0) * 100 + bcd(1), bcd(2), bcd(3));
        const QTime time(bcd(4), bcd(5), bcd(6));
        // A date such as 30 February is refused and the clock runs on as it was.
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
    o[QStringLiteral("rowAttributes")] = toArray(rowAttributes);
    o[QStringLiteral("rowLengths")] = toArray(rowLengths);
    o[QStringLiteral("overlays")] = toArray(overlays);
    o[QStringLiteral("pixelHeight")] = pixelHeight;
    o[QStringLiteral("brightness")] = brightness;
    o[QStringLiteral("logoBytesPerLine")] = qint64(logoBytesPerLine);
    o[QStringLiteral("logoData")] = QString::fromLatin1(logoData.toHex());
    o[QStringLiteral("messageData")] = QString::fromLatin1(messageData.toHex());
    // Empty until the clock is set, even though clockAt then answers with the machine's time.
    o[QStringLiteral("clock")] = clockSetTo.isValid() ? clockSetTo.toString(Qt::ISODate) : QString();
    QJsonArray rows;
    for (int i = 0; i < 8; ++i) {
        QJsonObject r;
        const RowAttributes a = unpackRowAttributes(rowAttributes[i]);
        r[QStringLiteral("shown")] = rowShown(i);
        r[QStringLiteral("bytesPerLine")] = qint64(rowLengths[i]);
        r[QStringLiteral("effect")] = a.effect;
        r[QStringLiteral("speed")] = a.speed();
        r[QStringLiteral("blink")] = a.flag1;
        r[QStringLiteral("border")] = a.flag2;
        r[QStringLiteral("overlay")] = overlays[i];
        rows.append(r);
    }
    o[QStringLiteral("rows")] = rows;
    return o;
}
