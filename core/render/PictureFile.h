#pragma once
// The pictures of image rows and image logos, read at their own size and in their own colours
// from regular files only: BMP and DIB through our own decoder (BmpDecoder), PNG, JPEG and GIF
// (its first frame) through Qt's image readers. A picture that cannot be used says why.
#include "core/settings/Catalogue.h"

#include <QImage>
#include <QString>

// The picture, or a null image when the file is missing, is not a regular file, or is no readable
// picture; problem, when given, then says why (PICTURE_MISSING, PICTURE_NOT_READ with the
// system's reason, PICTURE_TOO_LARGE, PICTURE_UNKNOWN, PICTURE_DAMAGED with the decoder's
// reason), naming the file as path has it. The result is 32-bit RGB, as wide as the picture and
// with its top 16 lines at most (the most a sign shows); an alpha channel is ignored, as the sign
// has none. A relative path is taken relative to folder (the project's) when one is given.
QImage loadPictureFile(const QString& path, const QString& folder = QString(), UserMessage* problem = nullptr);

// Copies the whole source, pixel for pixel, into target with its top-left corner at (x, y);
// what falls outside target is lost.
void copyPixels(QImage& target, const QImage& source, int x, int y);
