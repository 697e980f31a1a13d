/*
 * Reads a bitmap into opaque 32-bit pixels and copies such pixels between images, cut to the
 * target's edges. A path that does not resolve or a file that cannot be read gives a null image,
 * which callers have to test for.
 */
#include "encode/BitmapFile.h"

#include "app/Catalogue.h"
#include "table/ProjectRecord.h"

#include <QImageReader>

QImage LoadBitmapFile(const QString& relativePath, const QString& folder)
{
    const QString path = ResolvePicturePath(relativePath, folder);
    if (path.isEmpty()) return QImage();
    QImageReader reader(path, "bmp");
    // Only the BMP reader is tried, so another kind of picture renamed to .bmp fails to load.
    reader.setDecideFormatFromContent(false);
    QImage image = reader.read();
    if (image.isNull()) return QImage();
    // Palette and packed formats become their true colours; alpha is dropped, not blended.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Full alpha leaves the stored colour as it is: 0x00FF0000 becomes 0xFFFF0000, plain red.
        for (int x = 0; x < image.width(); ++x) line[x] |= 0xFF000000u;
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

QString PictureFileFilter(const QString& languageSection)
{
    return MessageText(languageSection, UserMessage(MessageKey::BitmapFilter)) +
           QStringLiteral(" (*.BMP *.DIB *.bmp *.dib)");
}

void CopyPixels(QImage& target, const QImage& source, int x, int y)
{
    // Only the source is converted; the target must already have 32-bit pixels, as its rows are
    // written as QRgb.
    const QImage src = source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    // With x = -3, a source 10 wide and a target 8 wide, x0 is 0 and x1 is 7: seven pixels are
    // copied, starting at source column 3.
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(target.width(), x + src.width());
    const int y1 = std::min(target.height(), y + src.height());
    if (x0 >= x1 || y0 >= y1) return;
    for (int ty = y0; ty < y1; ++ty) {
        const QRgb* from = reinterpret_cast<const QRgb*>(src.constScanLine(ty - y)) + (x0 - x);
        QRgb* to = reinterpret_cast<QRgb*>(target.scanLine(ty)) + x0;
        std::copy(from, from + (x1 - x0), to);
    }
}
