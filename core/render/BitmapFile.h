#pragma once
// BMP and DIB pictures of image rows and image logos: read at their own size, in their own
// colours, whatever their depth, palette or line order (BmpDecoder), from regular files only.
#include <QImage>
#include <QString>

// The picture, or a null image when the file is missing, is not a regular file, or is not a
// readable BMP/DIB file. The result is 32-bit RGB, as wide as the picture and with its top 16
// lines at most (the most a sign shows); an alpha channel in the file is ignored, as the sign has
// none. A relative path is taken relative to folder (the project's) when one is given.
QImage loadBitmapFile(const QString& path, const QString& folder = QString());

// Copies the whole source, pixel for pixel, into target with its top-left corner at (x, y);
// what falls outside target is lost.
void copyPixels(QImage& target, const QImage& source, int x, int y);
