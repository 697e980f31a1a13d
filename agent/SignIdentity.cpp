#include "agent/SignIdentity.h"

#include "core/fleet/ImagePayload.h"
#include "core/sign/ExportFile.h"

#include <QDateTime>

SignImage darkSignImage(int pixelHeight)
{
    SignImage image;
    image.pixelHeight = std::uint8_t(pixelHeight == 12 ? 12 : 16);
    image.brightness = 1;
    // A bit set is a dark dot: one byte (eight columns) of each line, all dark.
    image.message.bytes = QByteArray(image.pixelHeight, char(0xFF));
    image.message.rowLengths[0] = 1;
    image.rowAttributes[0] = packRowAttributes(kEffectStatic, 0, false, false);
    return image;
}

QString signImageIdentity(const SignImage& image)
{
    static const QDateTime fixed(QDate(2000, 1, 1), QTime(0, 0));
    return QString::fromLatin1(sha256Hex(buildExportFile(image, fixed)));
}
