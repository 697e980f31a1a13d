/*
 * Assembles BMP files in memory for the picture tests. makeBmp works out the row and palette sizes
 * first, because the header holds the file size and pixel offset ahead of the data, then appends
 * header, palette and pixel rows in file order. makeFilledBmp prepares a one-colour BmpSpec for
 * it, and saveFile puts the resulting bytes on disk.
 */
#include "tests/render/BmpWriter.h"

#include <QFile>

namespace {

// Shifting out single bytes gives little-endian order on any host.
void put16(QByteArray& b, unsigned v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

void put32(QByteArray& b, quint32 v)
{
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

}  // namespace

QByteArray makeBmp(const BmpSpec& s)
{
    const int bpp = s.bitsPerPixel;
    // Rows are padded to a multiple of four bytes: 10 pixels at 24 bits are 240 bits, (240 + 31) /
    // 32 = 8 words, so 32 bytes.
    const int rowBytes = ((s.width * bpp + 31) / 32) * 4;
    const int paletteBytes = bpp <= 8 ? int(s.palette.size()) * 4 : 0;
    const int offset = 14 + 40 + paletteBytes;

    QByteArray b;
    b.append("BM");
    put32(b, quint32(offset + rowBytes * s.height));
    put32(b, 0);
    put32(b, quint32(offset));
    put32(b, 40);
    put32(b, quint32(s.width));
    put32(b, quint32(s.topDown ? -s.height : s.height));
    put16(b, 1);
    put16(b, unsigned(bpp));
    put32(b, 0);  // BI_RGB
    put32(b, quint32(rowBytes * s.height));
    put32(b, 2835);
    put32(b, 2835);
    put32(b, bpp <= 8 ? quint32(s.palette.size()) : 0);
    put32(b, 0);
    for (QRgb c : s.palette) {
        b.append(char(qBlue(c)));
        b.append(char(qGreen(c)));
        b.append(char(qRed(c)));
        b.append('\0');
    }
    for (int i = 0; i < s.height; ++i) {
        const int line = s.topDown ? i : s.height - 1 - i;  // file order
        // Must start as zeros: the 1-bit and 4-bit cases OR their pixels in, and the padding is
        // never written.
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < s.width; ++x) {
            // The spec must supply height lines of width values; nothing checks this.
            const unsigned v = s.pixels[line][x];
            switch (bpp) {
            // The leftmost pixel takes the highest bit: x = 0 goes to bit 7, and x = 9 to bit 6 of
            // byte 1.
            case 1: row[x / 8] = char(uchar(row[x / 8]) | ((v & 1) << (7 - x % 8))); break;
            case 4: row[x / 2] = char(uchar(row[x / 2]) | ((v & 15) << (x % 2 ? 0 : 4))); break;
            case 8: row[x] = char(v); break;
            case 24:
                row[3 * x] = char(qBlue(v));
                row[3 * x + 1] = char(qGreen(v));
                row[3 * x + 2] = char(qRed(v));
                break;
            case 32:
                row[4 * x] = char(qBlue(v));
                row[4 * x + 1] = char(qGreen(v));
                row[4 * x + 2] = char(qRed(v));
                row[4 * x + 3] = char(qAlpha(v));
                break;
            }
        }
        b.append(row);
    }
    return b;
}

QByteArray makeFilledBmp(int width, int height, bool white)
{
    BmpSpec s;
    s.width = width;
    s.height = height;
    s.bitsPerPixel = 1;
    // Index 0 is black and 1 white, matching the fill value below.
    s.palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    s.pixels.assign(size_t(height), std::vector<unsigned>(size_t(width), white ? 1u : 0u));
    return makeBmp(s);
}

QString saveFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
    return path;
}
