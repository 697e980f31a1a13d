/*
 * Converts a sign image to the bytes of code.bin and back, and writes those bytes to a folder.
 * Building and parsing share one set of fixed offsets, so a change to the layout must be made in
 * both.
 */
#include "core/sign/ExportFile.h"

#include "core/base/AtomicFile.h"
#include "core/settings/FileMessages.h"
#include "core/sign/PayloadEncoders.h"

#include <QDir>

// Offsets: row attributes 0, overlays 8, logo width 16, height 18, brightness 19, four zero bytes
// 20, row lengths 24, logo area 40, date and time 168, message data 175.
QByteArray buildExportFile(const SignImage& image, const QDateTime& localTime)
{
    QByteArray out;
    out.reserve(kExportHeaderSize + image.message.bytes.size());
    auto append = [&out](const auto& block) {
        for (std::uint8_t b : block) out.append(char(b));
    };
    append(image.rowAttributes);
    append(image.overlays);
    // High byte first, each cast keeping the low 8 bits: a width of 300 is written as 1, 44.
    out.append(char(image.logo.bytesPerLine >> 8));
    out.append(char(image.logo.bytesPerLine));
    out.append(char(image.pixelHeight));
    out.append(char(image.brightness));
    out.append(QByteArray(4, '\0'));
    append(encodeRowLengths(image.message.rowLengths));
    // Cutting the logo to the area keeps the fill length from going negative and the date at its
    // offset. A logo of 64 bytes gets 64 bytes of fill.
    const QByteArray logo = image.logo.bytes.left(kExportLogoArea);
    out.append(logo);
    out.append(QByteArray(kExportLogoArea - logo.size(), char(0xFF)));
    append(encodeDateTime(localTime));
    out.append(image.message.bytes);
    return out;
}

// out is assigned only after the last check, so a refusal leaves it untouched. The zero bytes, the
// logo fill and the date are not looked at.
bool parseExportFile(QByteArrayView bytes, SignImage& out, UserMessage* why)
{
    auto refuse = [why](MessageKey key, std::initializer_list<qint64> values) {
        if (why) {
            QStringList words;
            for (qint64 v : values) words << QString::number(v);
            *why = UserMessage(key, words);
        }
        return false;
    };
    if (bytes.size() > kLargestExportFile) return refuse(MessageKey::ImageTooLarge, {bytes.size(), kLargestExportFile});
    // Must come before the first byte() call: the header reads below rely on these 175 bytes being
    // there.
    if (bytes.size() < kExportHeaderSize) return refuse(MessageKey::ImageTooShort, {bytes.size(), kExportHeaderSize});
    auto byte = [&bytes](qsizetype i) { return std::uint8_t(bytes[i]); };
    SignImage image;
    for (int i = 0; i < kRowCount; ++i) {
        image.rowAttributes[i] = byte(i);
        image.overlays[i] = byte(8 + i);
        if (image.overlays[i] >= kOverlayCount)
            return refuse(MessageKey::ImageBadOverlay, {i + 1, image.overlays[i], kOverlayCount - 1});
        // The file has no field for this flag, so it is worked out again from the overlays;
        // isEmpty() depends on it.
        image.anyOverlayChosen = image.anyOverlayChosen || image.overlays[i] != 0;
    }
    image.logo.bytesPerLine = std::uint32_t(byte(16)) << 8 | byte(17);
    image.pixelHeight = byte(18);
    image.brightness = byte(19);
    if (image.pixelHeight != 12 && image.pixelHeight != 16)
        return refuse(MessageKey::ImageBadHeight, {image.pixelHeight});
    if (image.brightness < 1 || image.brightness > 5) return refuse(MessageKey::ImageBadBrightness, {image.brightness});
    // Keeps the logo slice below inside its area: at height 16, 8 bytes per line give 128 and fit,
    // while 9 give 144 and are refused.
    const qsizetype logoBytes = qsizetype(image.logo.bytesPerLine) * image.pixelHeight;
    if (logoBytes > kExportLogoArea) return refuse(MessageKey::ImageLogoTooLarge, {logoBytes, kExportLogoArea});
    qsizetype stride = 0;
    for (int i = 0; i < kRowCount; ++i) {
        image.message.rowLengths[i] = std::uint32_t(byte(24 + 2 * i)) << 8 | byte(25 + 2 * i);
        stride += image.message.rowLengths[i];
    }
    // The size must match exactly, so both missing and trailing bytes are refused. Row lengths
    // adding up to 64 at height 16 need 175 + 1024 = 1199 bytes.
    const qsizetype expected = kExportHeaderSize + stride * image.pixelHeight;
    if (bytes.size() != expected) return refuse(MessageKey::ImageWrongSize, {bytes.size(), expected});
    image.logo.bytes = bytes.sliced(40, logoBytes).toByteArray();
    image.message.bytes = bytes.sliced(kExportHeaderSize).toByteArray();
    out = image;
    return true;
}

QString exportFilePath(const QString& folder)
{
    // cleanPath drops a trailing slash except for the root, so "/tmp/" gives "/tmp/code.bin" and
    // "/" gives "/code.bin".
    QString path = QDir::cleanPath(folder);
    if (!path.endsWith(u'/')) path += u'/';
    return path + QStringLiteral("code.bin");
}

bool writeExportFile(const QString& folder, const QByteArray& bytes, UserMessage* error)
{
    FileFault fault;
    if (writeFileAtomically(exportFilePath(folder), bytes, &fault)) return true;
    if (error) *error = fileMessage(MessageKey::ExportFailed, {QDir::toNativeSeparators(folder)}, fault);
    return false;
}
