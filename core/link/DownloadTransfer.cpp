#include "core/link/DownloadTransfer.h"

#include "core/sign/PayloadEncoders.h"

#include <QElapsedTimer>

namespace {

template <std::size_t N>
QByteArray bytesOf(const std::array<std::uint8_t, N>& a)
{
    return QByteArray(reinterpret_cast<const char*>(a.data()), qsizetype(N));
}

LinkResult sendPayload(LinkPort& port, const LinkSettings& s, const LinkHooks& h, const StopToken& stop,
                       std::uint8_t command, const QByteArray& payload, bool requireReply)
{
    return sendWithRetry(port, s, h, stop, command, std::uint8_t(payload.size()),
                         reinterpret_cast<const std::uint8_t*>(payload.constData()), requireReply);
}

// The payload of a command that is not chunked, from the image (command 9: the clock, now).
QByteArray payloadOf(SignCommand command, const SignImage& image, TransferKind kind, const Clock& clock)
{
    switch (command) {
    case kCmdStart: return QByteArray(1, char(kind == TransferKind::Send ? 1 : 0)) + bytesOf(kDownloadGuardPattern);
    case kCmdRowAttributes: return bytesOf(image.rowAttributes);
    case kCmdRowLengths: return bytesOf(encodeRowLengths(image.message.rowLengths));
    case kCmdDisplayOptions: return QByteArray(1, char(image.pixelHeight)) + char(image.brightness) + char(0);
    case kCmdOverlays: return bytesOf(image.overlays);
    case kCmdLogoWidth: {
        const std::uint32_t w = image.logo.bytesPerLine;
        return QByteArray(1, char(w >> 8)) + char(w);
    }
    case kCmdDateTime: return bytesOf(encodeDateTime(clock()));  // the moment command 9 is built
    default: return QByteArray();
    }
}

const QByteArray& chunkedDataOf(SignCommand command, const SignImage& image)
{
    return command == kCmdMessageData ? image.message.bytes : image.logo.bytes;
}

TransferOutcome finish(TransferOutcome outcome, const QElapsedTimer& clock)
{
    outcome.elapsedMs = clock.elapsed();
    return outcome;
}

}  // namespace

std::vector<QByteArray> chunkPayloads(const QByteArray& data)
{
    std::vector<QByteArray> chunks;
    const qsizetype n = data.size();
    if (n == 0) return chunks;
    qsizetype offset = 0;
    while (offset < n - kChunkDataBytes) {
        chunks.push_back(char(std::uint8_t(offset / kChunkDataBytes)) + data.mid(offset, kChunkDataBytes));
        offset += kChunkDataBytes;
    }
    chunks.push_back(char(std::uint8_t(offset / kChunkDataBytes)) + data.mid(offset));
    return chunks;
}

LinkResult runDownloadSequence(LinkPort& port, const SignImage& image, TransferKind kind, const LinkSettings& s,
                               const LinkHooks& h, const StopToken& stop, const Clock& clock)
{
    const bool requireReply = kind == TransferKind::Download;
    auto progress = [&h](int position) {
        if (h.progress) h.progress(position);
    };
    progress(kDownloadStartProgress);
    for (const DownloadStep& step : kDownloadSteps) {
        if (!isChunkedCommand(step.command)) {
            const LinkResult r =
                sendPayload(port, s, h, stop, step.command, payloadOf(step.command, image, kind, clock), requireReply);
            if (r != LINK_OK) return r;
            progress(step.progressAfter);
            continue;
        }
        const QByteArray& data = chunkedDataOf(step.command, image);
        if (data.isEmpty()) continue;  // no data: the command is left out
        const std::vector<QByteArray> chunks = chunkPayloads(data);
        const unsigned n = unsigned(data.size());
        for (std::size_t k = 0; k < chunks.size(); ++k) {
            const LinkResult r = sendPayload(port, s, h, stop, step.command, chunks[k], requireReply);
            if (r != LINK_OK) return r;
            const bool last = k + 1 == chunks.size();
            progress(last ? step.progressAfter : step.chunkBase + int(step.chunkSpan * unsigned(k + 1) / n));
        }
    }
    return LINK_OK;
}

namespace {

// The rest of a transfer on a port that is open: the busy state, the sequence, and the clean-up
// that follows on every path.
TransferOutcome sendImage(LinkPort& port, const SignImage& image, TransferKind kind, const LinkTarget& target,
                          const LinkHooks& hooks, const StopToken& stop, const Clock& clock,
                          const QElapsedTimer& elapsed)
{
    TransferOutcome outcome;
    if (image.isEmpty()) {
        outcome.refusal = UserMessage(MessageKey::InputInvalid);
        return finish(outcome, elapsed);
    }
    if (hooks.busyChanged) hooks.busyChanged(true);
    outcome.kind = TransferOutcome::Finished;
    outcome.result = runDownloadSequence(port, image, kind, target.link, countingHooks(hooks, outcome), stop, clock);
    if (hooks.busyChanged) hooks.busyChanged(false);
    if (hooks.progress) hooks.progress(0);
    port.close();
    return finish(outcome, elapsed);
}

}  // namespace

TransferOutcome runTransfer(const SignImageSource& source, TransferKind kind, const LinkTarget& target,
                            const LinkHooks& hooks, const StopToken& stop, const Clock& clock)
{
    QElapsedTimer elapsed;
    elapsed.start();
    TransferOutcome outcome;
    const std::unique_ptr<LinkPort> port = makeLinkPort(target.portPath);
    port->trace = hooks.trace;
    if (!openPort(*port, target, &outcome.refusal)) return finish(outcome, elapsed);
    SignImage image;
    if (!source(image, &outcome.refusal)) return finish(outcome, elapsed);
    return sendImage(*port, image, kind, target, hooks, stop, clock, elapsed);
}

TransferOutcome runTransfer(const SignImage& image, TransferKind kind, const LinkTarget& target, const LinkHooks& hooks,
                            const StopToken& stop, const Clock& clock)
{
    // The image's bytes are shared, not copied.
    const SignImageSource given = [&image](SignImage& out, UserMessage*) {
        out = image;
        return true;
    };
    return runTransfer(given, kind, target, hooks, stop, clock);
}
