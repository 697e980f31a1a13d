#pragma once
// BMP and DIB pictures of image rows and image logos: read at their own size, in their own
// colours, whatever their depth, palette or line order.
#include <QImage>
#include <QString>

// The picture, or a null image when the file is missing or is not a readable BMP/DIB file.
// The result is 32-bit RGB; an alpha channel in the file is ignored, as the sign has none.
QImage LoadBitmapFile(const QString& path);

// Copies the whole source, pixel for pixel, into target with its top-left corner at (x, y);
// what falls outside target is lost.
void CopyPixels(QImage& target, const QImage& source, int x, int y);
