/*
 * Lays out what a link operation sends, without sending any of it. A transfer's plan follows the
 * table kDownloadSteps, taking payloads from the SignImage, while planClockSync builds on
 * planCommand and marks the command's payload as the clock. TransferSession then walks the plan,
 * asking each command for its frame count, the payload of each frame and the progress after it, so
 * the cutting into chunks and the progress arithmetic live here alone.
 */
#include "core/link/TransferPlan.h"

#include "core/sign/PayloadEncoders.h"
#include "core/sign/SignCommands.h"

namespace {

template <std::size_t N>
QByteArray bytesOf(const std::array<std::uint8_t, N>& a)
{
    // The explicit size keeps zero bytes inside the array, and the bytes are copied, so a
    // temporary array may be passed.
    return QByteArray(reinterpret_cast<const char*>(a.data()), qsizetype(N));
}

// The payload of a command that is not chunked (command 9's is made when it goes out).
QByteArray payloadOf(SignCommand command, const SignImage& image, TransferKind kind)
{
    switch (command) {
    case kCmdStart: return QByteArray(1, char(kind == TransferKind::Send ? 1 : 0)) + bytesOf(kDownloadGuardPattern);
    case kCmdRowAttributes: return bytesOf(image.rowAttributes);
    case kCmdRowLengths: return bytesOf(encodeRowLengths(image.message.rowLengths));
    case kCmdDisplayOptions: return QByteArray(1, char(image.pixelHeight)) + char(image.brightness) + char(0);
    case kCmdOverlays: return bytesOf(image.overlays);
    case kCmdLogoWidth: {
        const std::uint32_t w = image.logo.bytesPerLine;
        // The low 16 bits go out high byte first: a width of 300 (0x012C) gives 01 2C.
        return QByteArray(1, char(w >> 8)) + char(w);
    }
    default: return QByteArray();
    }
}

const QByteArray& chunkedDataOf(SignCommand command, const SignImage& image)
{
    // Whatever is not kCmdMessageData gets the logo's bytes, so call it for chunked commands only.
    // The reference is good as long as image is.
    return command == kCmdMessageData ? image.message.bytes : image.logo.bytes;
}

}  // namespace

std::vector<QByteArray> chunkPayloads(const QByteArray& data)
{
    // A throwaway command does the cutting, so these payloads match what a session sends.
    PlannedCommand c;
    c.payload = data;
    c.chunked = true;
    std::vector<QByteArray> chunks;
    for (int k = 0; k < c.frameCount(); ++k) chunks.push_back(c.framePayload(k));
    return chunks;
}

int PlannedCommand::frameCount() const
{
    if (!chunked) return 1;
    // Rounds up: 64 bytes make 2 frames, 65 make 3, and no data makes 0.
    return int((payload.size() + kChunkDataBytes - 1) / kChunkDataBytes);
}

QByteArray PlannedCommand::framePayload(int k) const
{
    if (!chunked) return payload;
    // mid() stops at the end of the data: with 70 bytes, frame 2 takes the 6 bytes from offset 64
    // and its payload is 7 bytes long. The index is a single byte, so it stays distinct for up to
    // 256 chunks.
    return char(std::uint8_t(k)) + payload.mid(qsizetype(k) * kChunkDataBytes, kChunkDataBytes);
}

int PlannedCommand::progressAfterFrame(int k) const
{
    // The last chunk lands on progressAfter exactly, whatever the rounding below gives. The
    // payload must not be empty here, as its size is the divisor.
    if (!chunked || k + 1 == frameCount()) return progressAfter;
    return chunkBase + int(chunkSpan * unsigned(k + 1) / unsigned(payload.size()));
}

TransferPlan planTransfer(const SignImage& image, TransferKind kind)
{
    TransferPlan plan;
    plan.requireReply = kind == TransferKind::Download;
    plan.startProgress = kDownloadStartProgress;
    plan.announcesBusy = true;
    plan.resetsProgressAtEnd = true;
    for (const DownloadStep& step : kDownloadSteps) {
        PlannedCommand c;
        c.command = step.command;
        c.progressAfter = step.progressAfter;
        if (step.command == kCmdDateTime) {
            c.payloadIsClock = true;
        } else if (isChunkedCommand(step.command)) {
            c.payload = chunkedDataOf(step.command, image);  // shared with the image
            // An empty chunked command must not enter the plan: its frameCount() is 0, which a
            // session counting frames up from 1 would never meet.
            if (c.payload.isEmpty()) continue;               // no data: the command is left out
            c.chunked = true;
            c.chunkBase = step.chunkBase;
            c.chunkSpan = step.chunkSpan;
        } else {
            c.payload = payloadOf(step.command, image, kind);
        }
        plan.commands.push_back(c);
    }
    return plan;
}

TransferPlan planClockSync()
{
    TransferPlan plan = planCommand(kCmdDateTime, QByteArray(), true);
    plan.commands.front().payloadIsClock = true;
    plan.announcesBusy = true;
    return plan;
}

TransferPlan planCommand(std::uint8_t command, const QByteArray& payload, bool requireReply)
{
    TransferPlan plan;
    PlannedCommand c;
    c.command = command;
    c.payload = payload;
    plan.commands.push_back(c);
    plan.requireReply = requireReply;
    return plan;
}
