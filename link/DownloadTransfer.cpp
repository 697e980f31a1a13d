/*
 * Opens the line to a sign and sends it either a whole picture or only the clock, then reports
 * what happened as a TransferOutcome. Both RunTransfer overloads open the port and meet in
 * SendImage, which runs the steps of kDownloadSteps through RunDownloadSequence; each frame ends
 * up in SendWithRetry. RunClockSync takes the same path with a single frame. The caller's busy
 * mark and hooks are shared by all of them: the mark is set before the first frame and back at
 * zero before the port is closed. A refusal before that point leaves the mark untouched.
 */
#include "link/DownloadTransfer.h"

#include "app/CommandIds.h"
#include "link/PayloadEncoders.h"
#include "link/PortDiscovery.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>

namespace {

// The group that owns the device (dialout on most systems), for the permission hint.
QString OwningGroup(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return QStringLiteral("dialout");
    // getgrgid returns static storage that a later call may overwrite, so the name is copied out
    // at once. A group without an entry gives null, and the usual name stands in.
    const struct group* g = ::getgrgid(st.st_gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QStringLiteral("dialout");
}

template <std::size_t N>
QByteArray Bytes(const std::array<std::uint8_t, N>& a)
{
    // This constructor copies the bytes, so a temporary array, such as the one EncodeDateTime
    // returns, may be passed in.
    return QByteArray(reinterpret_cast<const char*>(a.data()), qsizetype(N));
}

LinkResult Send(CLinkPort& port, const LinkSettings& s, const LinkHooks& h, const BusyMark& busy,
                std::uint8_t command, const QByteArray& payload, bool requireReply)
{
    // The length is passed as one byte, so a payload must not exceed 255 bytes: 256 would be
    // announced as 0.
    return SendWithRetry(port, s, h, busy, command, std::uint8_t(payload.size()),
                         reinterpret_cast<const std::uint8_t*>(payload.constData()), requireReply);
}

// The payload of a command that is not chunked, from the image (command 9: the clock, now).
QByteArray PayloadOf(SignCommand command, const SignImage& image, TransferMode mode, const Clock& clock)
{
    switch (command) {
    case kCmdStart: return QByteArray(1, char(mode == TRANSFER_SEND ? 1 : 0)) + Bytes(kDownloadGuardPattern);
    case kCmdRowAttributes: return Bytes(image.rowAttributes);
    case kCmdRowLengths: return Bytes(EncodeRowLengths(image.message.rowLengths));
    // Starting from a QByteArray makes each + append a byte; between plain chars it would add
    // numbers.
    case kCmdDisplayOptions: return QByteArray(1, char(image.pixelHeight)) + char(image.brightness) + char(0);
    case kCmdOverlays: return Bytes(image.overlays);
    case kCmdLogoWidth: {
        // High byte first: a width of 300 (0x012C) is sent as 01 2C. Two bytes hold widths up to
        // 65535.
        const std::uint32_t w = image.logo.bytesPerLine;
        return QByteArray(1, char(w >> 8)) + char(w);
    }
    case kCmdDateTime: return Bytes(EncodeDateTime(clock()));  // the moment command 9 is built
    default: return QByteArray();
    }
}

const QByteArray& ChunkedDataOf(SignCommand command, const SignImage& image)
{
    // Every command but kCmdMessageData gets the logo bytes, so ask only for commands that
    // IsChunkedCommand accepts.
    return command == kCmdMessageData ? image.message.bytes : image.logo.bytes;
}

// Counts what the hooks see, for the outcome's figures, and passes it on.
LinkHooks CountingHooks(const LinkHooks& hooks, TransferOutcome& outcome)
{
    // The copy keeps the caller's other hooks. The new one holds a reference to outcome, which
    // must therefore outlive it, and lastCommand is shared so that copies of the std::function
    // keep one count.
    LinkHooks counted = hooks;
    auto lastCommand = std::make_shared<int>(-1);
    counted.exchanged = [&outcome, lastCommand, forward = hooks.exchanged](std::uint8_t command, LinkResult r) {
        ++outcome.framesWritten;
        if (command == *lastCommand) ++outcome.retries;
        *lastCommand = r == LINK_OK ? -1 : command;
        if (forward) forward(command, r);
    };
    return counted;
}

TransferOutcome Finish(TransferOutcome outcome, const QElapsedTimer& clock)
{
    outcome.elapsedMs = clock.elapsed();
    return outcome;
}

}  // namespace

LinkTarget LinkTargetFor(const CMessageTable& table, const QString& portPath, const QString& portDisplayName)
{
    LinkTarget target;
    target.portPath = portPath;
    target.portDisplayName = portDisplayName;
    target.baudRate = table.m_nBaudRate;
    target.timeoutMs = table.m_nTimeout;
    target.link.retryTimes = table.m_nRetryTimes;
    target.link.compatibleMode = table.m_nCompatibleMode;
    target.link.languageSection = table.m_strLanguage;
    return target;
}

bool OpenPort(CLinkPort& port, const LinkTarget& target, UserMessage* error)
{
    // On failure the reason goes to error if the caller gave one; the port is configured only once
    // it is open.
    if (target.portPath.isEmpty()) {
        if (error) *error = UserMessage(MessageKey::NoPortFound);
        return false;
    }
    if (port.Open(target.portPath, 0, 0, true) != 0) {
        if (error) {
            QString detail = port.lastErrorText();
            // The number is compared with errno values only when the port says that it came from
            // the system.
            if (port.lastErrorIsSystem() && (port.lastError() == EACCES || port.lastError() == EPERM)) {
                const UserMessage hint(MessageKey::PortPermissionHint, {OwningGroup(target.portPath)});
                detail += u'\n' + MessageText(target.link.languageSection, hint);
            }
            // The port's name as the lists show it; looked up only now, when a message needs it.
            const QString name =
                target.portDisplayName.isEmpty() ? DescribePort(target.portPath) : target.portDisplayName;
            *error = UserMessage(MessageKey::OpenPortFailed, {name}, detail);
        }
        return false;
    }
    port.Configure(target.baudRate, 8, CLinkPort::kNoParity, CLinkPort::kOneStopBit);
    port.SetReadTimeout(target.timeoutMs);
    return true;
}

std::vector<QByteArray> ChunkPayloads(const QByteArray& data)
{
    std::vector<QByteArray> chunks;
    const qsizetype n = data.size();
    // Without this, empty data would still yield one chunk holding nothing but its index byte.
    if (n == 0) return chunks;
    qsizetype offset = 0;
    // The comparison is strict so that the last chunk is never empty. With C for kChunkDataBytes,
    // 2C bytes give two full chunks, and 2C + 1 bytes give two full chunks and one of a single
    // byte. Each starts with its index in one byte, so indexes are distinct for up to 256 chunks.
    while (offset < n - kChunkDataBytes) {
        chunks.push_back(char(std::uint8_t(offset / kChunkDataBytes)) + data.mid(offset, kChunkDataBytes));
        offset += kChunkDataBytes;
    }
    chunks.push_back(char(std::uint8_t(offset / kChunkDataBytes)) + data.mid(offset));
    return chunks;
}

LinkResult RunDownloadSequence(CLinkPort& port, const SignImage& image, TransferMode mode, const LinkSettings& s,
                               const LinkHooks& h, const BusyMark& busy, const Clock& clock)
{
    // Only TRANSFER_DOWNLOAD insists on a reply to each frame.
    const bool requireReply = mode == TRANSFER_DOWNLOAD;
    auto progress = [&h](int position) {
        if (h.progress) h.progress(position);
    };
    progress(kDownloadStartProgress);
    for (const DownloadStep& step : kDownloadSteps) {
        if (!IsChunkedCommand(step.command)) {
            const LinkResult r = Send(port, s, h, busy, step.command, PayloadOf(step.command, image, mode, clock),
                                      requireReply);
            // The first failure ends the sequence and later steps are not sent; closing the port
            // is left to the caller.
            if (r != LINK_OK) return r;
            progress(step.progressAfter);
            continue;
        }
        const QByteArray& data = ChunkedDataOf(step.command, image);
        if (data.isEmpty()) continue;  // no data: the command is left out
        const std::vector<QByteArray> chunks = ChunkPayloads(data);
        const unsigned n = unsigned(data.size());
        for (std::size_t k = 0; k < chunks.size(); ++k) {
            const LinkResult r = Send(port, s, h, busy, step.command, chunks[k], requireReply);
            if (r != LINK_OK) return r;
            const bool last = k + 1 == chunks.size();
            // The last chunk reports progressAfter itself, so the step ends on its exact figure
            // whatever the integer division gave before.
            progress(last ? step.progressAfter : step.chunkBase + int(step.chunkSpan * unsigned(k + 1) / n));
        }
    }
    return LINK_OK;
}

namespace {

// Steps 6 to 11 of a transfer on a port that is open: the busy mark, the sequence, and the
// clean-up that follows on every path.
TransferOutcome SendImage(CLinkPort& port, const SignImage& image, TransferMode mode, const LinkTarget& target,
                          const LinkHooks& hooks, BusyMark& busyMark, const Clock& clock, const QElapsedTimer& elapsed)
{
    TransferOutcome outcome;
    // Refused before the mark is set or a hook is called, so a listener sees no start without an
    // end.
    if (image.isEmpty()) {
        outcome.refusal = UserMessage(MessageKey::InputInvalid);
        return Finish(outcome, elapsed);
    }
    // Set before busyChanged is called, so a listener that reads the mark finds the new value; it
    // is cleared in the same order below.
    busyMark = int(IDC_SEND) + int(mode);
    if (hooks.busyChanged) hooks.busyChanged(true);
    // Finished means that the sequence ran, not that it succeeded: a link failure shows in result.
    outcome.kind = TransferOutcome::Finished;
    outcome.result =
        RunDownloadSequence(port, image, mode, target.link, CountingHooks(hooks, outcome), busyMark, clock);
    busyMark = 0;
    if (hooks.busyChanged) hooks.busyChanged(false);
    if (hooks.progress) hooks.progress(0);
    port.Close();
    return Finish(outcome, elapsed);
}

}  // namespace

TransferOutcome RunTransfer(const CMessageTable& snapshot, const LogoImages& logoImages, TransferMode mode,
                            const LinkTarget& target, const LinkHooks& hooks, BusyMark& busyMark, const Clock& clock)
{
    QElapsedTimer elapsed;
    elapsed.start();
    TransferOutcome outcome;
    const std::unique_ptr<CLinkPort> port = MakeLinkPort(target.portPath);
    port->trace = hooks.trace;
    // The port comes before the image, so when both would fail, the port's fault is the one
    // reported.
    if (!OpenPort(*port, target, &outcome.refusal)) return Finish(outcome, elapsed);
    SignImage image;
    if (!BuildSignImage(snapshot, logoImages, image, &outcome.refusal)) return Finish(outcome, elapsed);
    return SendImage(*port, image, mode, target, hooks, busyMark, clock, elapsed);
}

TransferOutcome RunTransfer(const SignImage& image, TransferMode mode, const LinkTarget& target,
                            const LinkHooks& hooks, BusyMark& busyMark, const Clock& clock)
{
    QElapsedTimer elapsed;
    elapsed.start();
    TransferOutcome outcome;
    const std::unique_ptr<CLinkPort> port = MakeLinkPort(target.portPath);
    port->trace = hooks.trace;
    if (!OpenPort(*port, target, &outcome.refusal)) return Finish(outcome, elapsed);
    // The image comes ready-made here, so only the port or an empty image can lead to a refusal.
    return SendImage(*port, image, mode, target, hooks, busyMark, clock, elapsed);
}

TransferOutcome RunClockSync(const LinkTarget& target, const LinkHooks& hooks, BusyMark& busyMark,
                             const Clock& clock)
{
    QElapsedTimer elapsed;
    elapsed.start();
    TransferOutcome outcome;
    const std::unique_ptr<CLinkPort> port = MakeLinkPort(target.portPath);
    port->trace = hooks.trace;
    if (!OpenPort(*port, target, &outcome.refusal)) return Finish(outcome, elapsed);
    // Every attempt sends the time of this moment.
    const auto payload = EncodeDateTime(clock());
    busyMark = kClockSyncBusyMark;
    if (hooks.busyChanged) hooks.busyChanged(true);
    outcome.kind = TransferOutcome::Finished;
    // A reply is required here whatever the transfer modes do. The payload is built once, so
    // retries repeat the same time.
    outcome.result = SendWithRetry(*port, target.link, CountingHooks(hooks, outcome), busyMark, kCmdDateTime,
                                   std::uint8_t(payload.size()), payload.data(), true);
    busyMark = 0;
    if (hooks.busyChanged) hooks.busyChanged(false);
    port->Close();
    return Finish(outcome, elapsed);
}
