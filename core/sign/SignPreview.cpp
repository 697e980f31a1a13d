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
            for (int bit = 0; bit < 8; ++bit)
                d.lit[std::size_t(y) * std::size_t(d.columns) + std::size_t(i * 8 + bit)] = !(b & (0x80 >> bit));
        }
    return d;
}

QByteArray signPreviewPng(const SignImage& image, const PreviewColours& colours, int pitch, int dotSize)
{
    const SignDots dots = signDots(image);
    const int columns = std::max(dots.columns, 1);
    const int width = columns * pitch - (pitch - dotSize);
    const int height = dots.lines * pitch - (pitch - dotSize);
    auto rgb = [](quint32 c) { return std::array<char, 3>{char(c >> 16), char(c >> 8), char(c)}; };
    const auto background = rgb(colours.background), dark = rgb(colours.dark), lit = rgb(colours.lit);
    // Each scanline: the filter byte (none), then RGB pixels.
    QByteArray raw;
    raw.reserve(qsizetype(height) * (1 + qsizetype(width) * 3));
    for (int py = 0; py < height; ++py) {
        raw.append('\0');
        const int y = py / pitch;
        const bool inDotY = py % pitch < dotSize;
        for (int px = 0; px < width; ++px) {
            const int x = px / pitch;
            const bool inDot = inDotY && px % pitch < dotSize;
            const auto& c = !inDot ? background : (x < dots.columns && dots.at(x, y)) ? lit : dark;
            raw.append(c.data(), 3);
        }
    }
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendBig(header, quint32(width));
    appendBig(header, quint32(height));
    header.append(char(8)).append(char(2)).append('\0').append('\0').append('\0');  // 8-bit RGB
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", qCompress(raw, 9).mid(4));  // qCompress puts the length before the zlib stream
    appendChunk(png, "IEND", QByteArray());
    return png;
}
