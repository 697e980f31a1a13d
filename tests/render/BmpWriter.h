#pragma once
// Builds BMP files byte by byte for the tests (not through Qt), so the reader is checked
// against the file format itself: any depth, palette, and top-down or bottom-up line order.
#include <QByteArray>
#include <QRgb>
#include <QString>

#include <vector>

struct BmpSpec {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 24;      // 1, 4, 8, 24 or 32
    bool topDown = false;       // negative height in the header
    std::vector<QRgb> palette;  // for 1, 4 and 8 bits
    // pixels, top line first: palette indices for 1/4/8 bits, else colours (0xAARRGGBB).
    std::vector<std::vector<unsigned>> pixels;
};

QByteArray makeBmp(const BmpSpec& spec);

// A picture of the given size: every pixel white when `white`, else black (24 bits).
QByteArray makeFilledBmp(int width, int height, bool white);

// Writes bytes to path; returns path.
QString saveFile(const QString& path, const QByteArray& bytes);
