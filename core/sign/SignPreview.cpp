/*
 * Unpacks a sign's message bytes into a grid of lit and dark dots, then paints that grid as a PNG
 * assembled chunk by chunk. signPreviewPng chains the two steps, signDots and dotsPng; dots from
 * elsewhere can enter at the second. The chunk helpers supply the big-endian numbers and checksums
 * PNG asks for.
 */
#include "core/sign/SignPreview.h"

#include <QtEndian>

#include <array>

namespace {

// The CRC of PNG chunks (ISO 3309, as zlib's crc32).
quint32 crc32Of(const QByteArray& bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char b : bytes) c = table[(c ^ quint8(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void appendBig(QByteArray& out, quint32 value)
{
    char b[4];
    qToBigEndian(value, b);
    out.append(b, 4);
}

// The length counts the data alone, the checksum covers type and data: IEND has length 0 but a
// checksum over its four letters.
void appendChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    appendBig(png, quint32(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    png += typed;
    appendBig(png, crc32Of(typed));
}

}  // namespace

SignDots signDots(const SignImage& image)
{
    SignDots d;
    qsizetype stride = 0;
    for (std::uint32_t length : image.message.rowLengths) stride += qsizetype(length);
    d.columns = int(stride * 8);
    d.lines = image.pixelHeight == 12 ? 12 : 16;
    d.lit.assign(std::size_t(d.columns) * std::size_t(d.lines), false);
    const QByteArray& bytes = image.message.bytes;
    for (int y = 0; y < d.lines; ++y)
        for (qsizetype i = 0; i < stride; ++i) {
            const qsizetype at = y * stride + i;
            const quint8 b = at < bytes.size() ? quint8(bytes[at]) : 0xFF;  // data cut short reads as dark
            // The highest bit is the leftmost dot and a 0 bit is lit, so 0x7F lights just the
            // first of its eight dots.
            for (int bit = 0; bit < 8; ++bit)
                d.lit[std::size_t(y) * std::size_t(d.columns) + std::size_t(i * 8 + bit)] = !(b & (0x80 >> bit));
        }
    return d;
}

QByteArray signPreviewPng(const SignImage& image, const PreviewColours& colours, int pitch, int dotSize)
{
    return dotsPng(signDots(image), colours, pitch, dotSize);
}

QByteArray dotsPng(const SignDots& dots, const PreviewColours& colours, int pitch, int dotSize)
{
    const int columns = std::max(dots.columns, 1);
    // No gap follows the last dot: 8 columns at pitch 4 and dotSize 3 make 32 - 1 = 31 pixels.
    // pitch is a divisor below, so it must be at least 1, and dotSize must not exceed it.
    const int width = columns * pitch - (pitch - dotSize);
    const int height = dots.lines * pitch - (pitch - dotSize);
    // Three colours, so two bits a pixel from a palette: 0 background, 1 dark, 2 lit.
    const qsizetype lineBytes = 1 + (qsizetype(width) * 2 + 7) / 8;  // the filter byte (none), then the pixels
    auto scanline = [&](int y) {
        QByteArray line(lineBytes, '\0');
        if (y < 0) return line;  // between two lines of dots: all background
        quint8* pixels = reinterpret_cast<quint8*>(line.data()) + 1;
        for (int px = 0; px < width; ++px) {
            if (px % pitch >= dotSize) continue;
            const int x = px / pitch;
            // With no columns one dark dot is still drawn; testing x first keeps at() off the
            // empty list.
            const int index = x < dots.columns && dots.at(x, y) ? 2 : 1;
            // Four pixels share a byte, the first in the top bits: pixel 5 goes into byte 1,
            // shifted left by 4.
            pixels[px / 4] = quint8(pixels[px / 4] | (index << (6 - 2 * (px % 4))));
        }
        return line;
    };
    const QByteArray gap = scanline(-1);
    QByteArray raw;
    raw.reserve(qsizetype(height) * lineBytes);
    for (int y = 0; y < dots.lines; ++y) {
        const QByteArray line = scanline(y);
        for (int k = 0; k < pitch && y * pitch + k < height; ++k) raw += k < dotSize ? line : gap;
    }
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendBig(header, quint32(width));
    appendBig(header, quint32(height));
    header.append(char(2)).append(char(3)).append('\0').append('\0').append('\0');  // 2-bit indexed
    appendChunk(png, "IHDR", header);
    QByteArray palette;
    for (const quint32 c : {colours.background, colours.dark, colours.lit})
        palette.append(char(c >> 16)).append(char(c >> 8)).append(char(c));
    appendChunk(png, "PLTE", palette);
    appendChunk(png, "IDAT", qCompress(raw).mid(4));  // qCompress puts the length before the zlib stream
    appendChunk(png, "IEND", QByteArray());
    return png;
}
