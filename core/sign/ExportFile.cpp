#include "core/sign/ExportFile.h"

#include "core/base/AtomicFile.h"
#include "core/sign/PayloadEncoders.h"

#include <QDir>

QByteArray buildExportFile(const SignImage& image, const QDateTime& localTime)
{
    QByteArray out;
    out.reserve(kExportHeaderSize + image.message.bytes.size());
    auto append = [&out](const auto& block) {
        for (std::uint8_t b : block) out.append(char(b));
    };
    append(image.rowAttributes);
    append(image.overlays);
    out.append(char(image.logo.bytesPerLine >> 8));
    out.append(char(image.logo.bytesPerLine));
    out.append(char(image.pixelHeight));
    out.append(char(image.brightness));
    out.append(QByteArray(4, '\0'));
    append(encodeRowLengths(image.message.rowLengths));
    const QByteArray logo = image.logo.bytes.left(kExportLogoArea);
    out.append(logo);
    out.append(QByteArray(kExportLogoArea - logo.size(), char(0xFF)));
    append(encodeDateTime(localTime));
    out.append(image.message.bytes);
    return out;
}

QString exportFilePath(const QString& folder)
{
    QString path = QDir::cleanPath(folder);
    if (!path.endsWith(u'/')) path += u'/';
    return path + QStringLiteral("code.bin");
}

bool writeExportFile(const QString& folder, const QByteArray& bytes, UserMessage* error)
{
    QString reason;
    if (writeFileAtomically(exportFilePath(folder), bytes, &reason)) return true;
    if (error) *error = UserMessage(MessageKey::ExportFailed, {QDir::toNativeSeparators(folder)}, reason);
    return false;
}
