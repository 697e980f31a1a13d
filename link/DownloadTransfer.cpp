#include "link/DownloadTransfer.h"

#include "link/PayloadEncoders.h"

#include <QFileInfo>

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>

namespace {

// The group that owns the device (dialout on most systems), for the permission hint.
QString OwningGroup(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return QStringLiteral("dialout");
    const struct group* g = ::getgrgid(st.st_gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QStringLiteral("dialout");
}

// One command with its progress position after success.
struct Step {
    std::uint8_t command;
    QByteArray payload;
};

template <std::size_t N>
QByteArray Bytes(const std::array<std::uint8_t, N>& a)
{
    return QByteArray(reinterpret_cast<const char*>(a.data()), qsizetype(N));
}

LinkResult Send(CSerialPort& port, const LinkSettings& s, const LinkHooks& h, const int& busy, std::uint8_t command,
                const QByteArray& payload, bool requireReply)
{
    return SendWithRetry(port, s, h, busy, command, std::uint8_t(payload.size()),
                         reinterpret_cast<const std::uint8_t*>(payload.constData()), requireReply);
}

// Commands 4 and 8: the data in chunks, the progress moving from `base` by span * k / n.
LinkResult SendChunked(CSerialPort& port, const LinkSettings& s, const LinkHooks& h, const int& busy,
                       std::uint8_t command, const QByteArray& data, bool requireReply, int base, unsigned span,
                       int done)
{
    const std::vector<QByteArray> chunks = ChunkPayloads(data);
    const unsigned n = unsigned(data.size());
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        const LinkResult r = Send(port, s, h, busy, command, chunks[k], requireReply);
        if (r != LINK_OK) return r;
        if (h.progress) h.progress(k + 1 < chunks.size() ? base + int(span * unsigned(k + 1) / n) : done);
    }
    return LINK_OK;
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

bool OpenPort(CSerialPort& port, const LinkTarget& target, UserMessage* error)
{
    if (target.portPath.isEmpty()) {
        if (error) *error = {QStringLiteral("NO_PORT_FOUND"), {}, {}};
        return false;
    }
    if (port.Open(target.portPath, 0, 0, true) != 0) {
        if (error) {
            QString detail = port.lastErrorText();
            if (port.lastErrorIsSystem() && (port.lastError() == EACCES || port.lastError() == EPERM)) {
                QString hint = LookupText(target.link.languageSection, QStringLiteral("PORT_PERMISSION_HINT"));
                if (hint.isEmpty()) hint = BuiltinEnglishText(QStringLiteral("PORT_PERMISSION_HINT"));
                detail += u'\n' + ExpandPlaceholder(hint, u's', OwningGroup(target.portPath));
            }
            const QString name = target.portDisplayName.isEmpty() ? target.portPath : target.portDisplayName;
            *error = {QStringLiteral("OPEN_PORT_FAILED"), name, detail};
        }
        return false;
    }
    port.Configure(target.baudRate, 8, CSerialPort::kNoParity, CSerialPort::kOneStopBit);
    port.SetReadTimeout(target.timeoutMs);
    return true;
}

std::vector<QByteArray> ChunkPayloads(const QByteArray& data)
{
    std::vector<QByteArray> chunks;
    const qsizetype n = data.size();
    if (n == 0) return chunks;
    qsizetype offset = 0;
    while (offset < n - 32) {
        chunks.push_back(char(std::uint8_t(offset / 32)) + data.mid(offset, 32));
        offset += 32;
    }
    chunks.push_back(char(std::uint8_t(offset / 32)) + data.mid(offset));
    return chunks;
}

LinkResult RunDownloadSequence(CSerialPort& port, const SignImage& image, TransferMode mode, const LinkSettings& s,
                               const LinkHooks& h, const int& busy, const Clock& clock)
{
    const bool requireReply = mode == TRANSFER_DOWNLOAD;
    auto progress = [&h](int position) {
        if (h.progress) h.progress(position);
    };
    auto step = [&](std::uint8_t command, const QByteArray& payload, int position) {
        const LinkResult r = Send(port, s, h, busy, command, payload, requireReply);
        if (r == LINK_OK) progress(position);
        return r;
    };

    progress(10);
    const QByteArray first = QByteArray(1, char(mode == TRANSFER_SEND ? 1 : 0)) + Bytes(kDownloadGuardPattern);
    LinkResult r;
    if ((r = step(1, first, 15)) != LINK_OK) return r;
    if ((r = step(2, Bytes(image.rowAttributes), 20)) != LINK_OK) return r;
    if ((r = step(3, Bytes(EncodeRowLengths(image.message.rowLengths)), 25)) != LINK_OK) return r;
    if (!image.message.bytes.isEmpty() &&
        (r = SendChunked(port, s, h, busy, 4, image.message.bytes, requireReply, 25, 1280, 65)) != LINK_OK)
        return r;
    const QByteArray options = QByteArray(1, char(image.pixelHeight)) + char(image.brightness) + char(0);
    if ((r = step(5, options, 70)) != LINK_OK) return r;
    if ((r = step(6, Bytes(image.overlays), 75)) != LINK_OK) return r;
    const std::uint32_t w = image.logo.bytesPerLine;
    if ((r = step(7, QByteArray(1, char(w >> 8)) + char(w), 80)) != LINK_OK) return r;
    if (!image.logo.bytes.isEmpty() &&
        (r = SendChunked(port, s, h, busy, 8, image.logo.bytes, requireReply, 80, 480, 95)) != LINK_OK)
        return r;
    // The date and time are those of the moment command 9 is built.
    return step(9, Bytes(EncodeDateTime(clock())), 100);
}

TransferOutcome RunTransfer(const CMessageTable& snapshot, const LogoImages& logoImages, TransferMode mode,
                            const LinkTarget& target, const LinkHooks& hooks, int& busyMark, const Clock& clock)
{
    TransferOutcome outcome;
    CSerialPort port;
    port.trace = hooks.trace;
    if (!OpenPort(port, target, &outcome.refusal)) return outcome;
    SignImage image;
    if (!BuildSignImage(snapshot, logoImages, image, &outcome.refusal)) return outcome;
    if (image.isEmpty()) {
        outcome.refusal = {QStringLiteral("INPUT_INVALID"), {}, {}};
        return outcome;
    }

    busyMark = 1509 + mode;
    if (hooks.busyChanged) hooks.busyChanged(true);
    outcome.kind = TransferOutcome::Finished;
    outcome.result = RunDownloadSequence(port, image, mode, target.link, hooks, busyMark, clock);
    busyMark = 0;
    if (hooks.busyChanged) hooks.busyChanged(false);
    if (hooks.progress) hooks.progress(0);
    port.Close();
    return outcome;
}

TransferOutcome RunClockSync(const LinkTarget& target, const LinkHooks& hooks, int& busyMark, const Clock& clock)
{
    TransferOutcome outcome;
    CSerialPort port;
    port.trace = hooks.trace;
    if (!OpenPort(port, target, &outcome.refusal)) return outcome;
    // Every attempt sends the time of this moment.
    const auto payload = EncodeDateTime(clock());
    busyMark = 1;
    if (hooks.busyChanged) hooks.busyChanged(true);
    outcome.kind = TransferOutcome::Finished;
    outcome.result = SendWithRetry(port, target.link, hooks, busyMark, 9, 7, payload.data(), true);
    busyMark = 0;
    if (hooks.busyChanged) hooks.busyChanged(false);
    port.Close();
    return outcome;
}
