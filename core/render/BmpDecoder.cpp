/*
 * Decodes a BMP held in memory into the top lines of its picture, at 32 bits per pixel. decodeBmp
 * first has readHeader check the sizes, the pixel format and the palette, then sends the pixels
 * through decodePlain or decodeRle into a Sink. The Sink maps the file's line order to the
 * picture's and drops lines below the kept ones. The decoders rely on the header's checks, so
 * readHeader must succeed before the Sink is made. A failure at any stage yields a result that
 * carries only the error.
 */
#include "core/render/BmpDecoder.h"

#include <bit>
#include <cstdint>
#include <vector>

namespace {

enum Compression { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6 };

// The casts to uint8 keep bytes of 0x80 and above from turning negative where char is signed.
// Neither this nor U32 checks the length; the caller must have done so.
std::uint32_t U16(const QByteArray& b, qsizetype at) { return std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8; }

std::uint32_t U32(const QByteArray& b, qsizetype at)
{
    // Each byte is widened before its shift, as a high byte shifted by 24 in a signed int could
    // reach the sign bit.
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

// One colour channel of a BITFIELDS pixel: the bits of the mask, scaled to 0..255.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    explicit Channel(std::uint32_t m = 0) : mask(m)
    {
        // A zero mask leaves max at 0, and value() then gives 0 instead of dividing by it.
        if (!m) return;
        shift = std::countr_zero(m);
        max = m >> shift;
    }
    int value(std::uint32_t pixel) const
    {
        if (!max) return 0;
        const std::uint64_t v = (pixel & mask) >> shift;
        // Adding max / 2 rounds to the nearest value. The mask 0x03E0 has shift 5 and max 31, so a
        // channel value of 16 becomes (4080 + 15) / 31 = 132. The product needs 64 bits when the
        // mask is wide.
        return int((v * 255 + max / 2) / max);
    }
};

// The checked header. After readHeader the height is positive, with the line order in topDown, and
// the colour channels are set for 16 and 32 bits per pixel.
struct Header {
    std::uint32_t dataOffset = 0;
    std::uint32_t headerSize = 0;
    qint64 width = 0, height = 0;
    bool topDown = false;
    int bitsPerPixel = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t coloursUsed = 0;
    Channel red, green, blue;
    std::vector<QRgb> palette;
};

DecodedBitmap unreadable(const UserMessage& why)
{
    DecodedBitmap d;
    d.error = why;
    return d;
}

bool readHeader(const QByteArray& f, Header& h, UserMessage& why)
{
    if (f.size() < 14 + 12 || f[0] != 'B' || f[1] != 'M') {
        why = UserMessage(MessageKey::BmpNotBmp);
        return false;
    }
    h.dataOffset = U32(f, 10);
    h.headerSize = U32(f, 14);
    const qsizetype headerEnd = 14 + qsizetype(h.headerSize);
    const bool core = h.headerSize == 12;
    // Other than the 12-byte header, only those of at least 40 bytes are read, because the fields
    // below reach up to offset 50 of the file.
    if (!core && h.headerSize < 40) {
        why = UserMessage(MessageKey::BmpUnknownHeader);
        return false;
    }
    if (f.size() < headerEnd) {
        why = UserMessage(MessageKey::BmpHeaderShort);
        return false;
    }
    qsizetype paletteAt = headerEnd;
    int entryBytes = 4;
    if (core) {
        h.width = U16(f, 18);
        h.height = U16(f, 20);
        h.bitsPerPixel = int(U16(f, 24));
        entryBytes = 3;
    } else {
        // These sizes are signed: a negative height means that the top line is stored first.
        h.width = qint32(U32(f, 18));
        h.height = qint32(U32(f, 22));
        h.bitsPerPixel = int(U16(f, 28));
        h.compression = U32(f, 30);
        h.coloursUsed = U32(f, 46);
        if (h.compression == kBitfields || h.compression == kAlphaBitfields) {
            // The masks follow a 40-byte header; longer headers hold them themselves.
            const qsizetype masksAt = 14 + 40;
            // Needed on its own, since a file that ends right after a 40-byte header has passed
            // the length check above.
            if (f.size() < masksAt + 12) {
                why = UserMessage(MessageKey::BmpMasksShort);
                return false;
            }
            h.red = Channel(U32(f, masksAt));
            h.green = Channel(U32(f, masksAt + 4));
            h.blue = Channel(U32(f, masksAt + 8));
            // Here the masks lie between header and palette: 12 bytes for three, 16 with the alpha
            // mask, which is stepped over and not used.
            if (h.headerSize == 40) paletteAt += h.compression == kAlphaBitfields ? 16 : 12;
        }
    }
    if (h.height < 0) {
        h.topDown = true;
        // In 64 bits even -2147483648 can be negated.
        h.height = -h.height;
    }
    // Must come before the image is made: it keeps the later casts to int and the size products in
    // range.
    if (h.width <= 0 || h.height <= 0 || h.width > kMaxBitmapSide || h.height > kMaxBitmapSide) {
        why = UserMessage(MessageKey::BmpBadSize, {QString::number(h.width), QString::number(h.height)});
        return false;
    }
    const bool paletted = h.bitsPerPixel == 1 || h.bitsPerPixel == 4 || h.bitsPerPixel == 8;
    const bool rle = h.compression == kRle8 || h.compression == kRle4;
    const bool masked = h.compression == kBitfields || h.compression == kAlphaBitfields;
    const bool known =
        (h.compression == kRgb && (paletted || h.bitsPerPixel == 16 || h.bitsPerPixel == 24 || h.bitsPerPixel == 32)) ||
        (h.compression == kRle8 && h.bitsPerPixel == 8) || (h.compression == kRle4 && h.bitsPerPixel == 4) ||
        (masked && (h.bitsPerPixel == 16 || h.bitsPerPixel == 32));
    if (!known || (rle && h.topDown)) {
        why = UserMessage(MessageKey::BmpKind, {QString::number(h.bitsPerPixel), QString::number(h.compression)});
        return false;
    }
    // Uncompressed 16 and 32 bits get fixed masks, so decodePlain treats them like the masked
    // kinds.
    if (h.compression == kRgb && h.bitsPerPixel == 16) {  // 5-5-5
        h.red = Channel(0x7C00);
        h.green = Channel(0x03E0);
        h.blue = Channel(0x001F);
    } else if (h.compression == kRgb && h.bitsPerPixel == 32) {
        h.red = Channel(0x00FF0000);
        h.green = Channel(0x0000FF00);
        h.blue = Channel(0x000000FF);
    }
    if (paletted) {
        // The palette runs from the header to the pixel data, at most the depth's count.
        qsizetype count = qsizetype(1) << h.bitsPerPixel;
        // At 8 bits the count starts at 256. With coloursUsed 16, a 40-byte header and pixel data
        // at offset 118, this line gives 16, and the next agrees: (118 - 54) / 4 = 16.
        if (!core && h.coloursUsed != 0) count = std::min<qsizetype>(count, h.coloursUsed);
        if (h.dataOffset > paletteAt) count = std::min<qsizetype>(count, (h.dataOffset - paletteAt) / entryBytes);
        else count = 0;
        if (f.size() < paletteAt + count * entryBytes) {
            why = UserMessage(MessageKey::BmpPaletteShort);
            return false;
        }
        h.palette.reserve(size_t(count));
        for (qsizetype i = 0; i < count; ++i) {
            const qsizetype at = paletteAt + i * entryBytes;
            // Entries are stored blue, green, red; a fourth byte is ignored.
            h.palette.push_back(qRgb(std::uint8_t(f[at + 2]), std::uint8_t(f[at + 1]), std::uint8_t(f[at])));
        }
    }
    if (h.dataOffset < paletteAt || h.dataOffset > std::uint32_t(f.size())) {
        why = UserMessage(MessageKey::BmpDataOutside);
        return false;
    }
    return true;
}

// The picture's lines as they are kept: line y of the picture (0 the top) goes to the image
// when it is one of the top lines.
class Sink {
public:
    // Keeps a reference to the header, which must outlive the Sink.
    Sink(const Header& h, int keep) : m_h(h), m_keep(int(std::min<qint64>(h.height, keep)))
    {
        m_image = QImage(int(h.width), m_keep, QImage::Format_RGB32);
        // Pixels that an RLE picture skips or never reaches keep this colour.
        if (!m_image.isNull()) m_image.fill(paletteColour(0));
    }
    bool ok() const { return !m_image.isNull(); }
    // The picture line of the file's n-th stored line.
    int lineOf(qint64 stored) const { return int(m_h.topDown ? stored : m_h.height - 1 - stored); }
    // Only the bottom side of the line is checked; callers pass x below the width and a line that
    // is not negative.
    void put(int line, qint64 x, QRgb colour)
    {
        if (line < m_keep) reinterpret_cast<QRgb*>(m_image.scanLine(line))[x] = colour;
    }
    bool keeps(int line) const { return line < m_keep; }
    QRgb paletteColour(std::size_t index) const
    {
        // An index beyond a short palette gives black.
        return index < m_h.palette.size() ? m_h.palette[index] : qRgb(0, 0, 0);
    }
    QImage take() { return std::move(m_image); }

private:
    const Header& m_h;
    int m_keep;
    QImage m_image;
};

bool decodePlain(const QByteArray& f, const Header& h, Sink& sink, UserMessage& why)
{
    // Lines are padded to whole DWORDs: 5 pixels of 24 bits are 120 bits, so (120 + 31) / 32 = 4
    // DWORDs, 16 bytes.
    const qint64 stride = ((h.width * h.bitsPerPixel + 31) / 32) * 4;
    // All lines must be present, even those that are not kept.
    if (qint64(f.size()) - h.dataOffset < stride * h.height) {
        why = UserMessage(MessageKey::BmpDataShort);
        return false;
    }
    const char* data = f.constData() + h.dataOffset;
    for (qint64 stored = 0; stored < h.height; ++stored) {
        const int line = sink.lineOf(stored);
        if (!sink.keeps(line)) continue;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data + stored * stride);
        for (qint64 x = 0; x < h.width; ++x) {
            QRgb c;
            switch (h.bitsPerPixel) {
            // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
            case 1: c = sink.paletteColour((bytes[x >> 3] >> (7 - (x & 7))) & 1); break;
            case 4: c = sink.paletteColour((bytes[x >> 1] >> ((x & 1) ? 0 : 4)) & 15); break;
            case 8: c = sink.paletteColour(bytes[x]); break;
            case 24: c = qRgb(bytes[3 * x + 2], bytes[3 * x + 1], bytes[3 * x]); break;
            default: {
                const std::uint32_t p = h.bitsPerPixel == 16
                                            ? std::uint32_t(bytes[2 * x] | bytes[2 * x + 1] << 8)
                                            : std::uint32_t(bytes[4 * x]) | std::uint32_t(bytes[4 * x + 1]) << 8 |
                                                  std::uint32_t(bytes[4 * x + 2]) << 16 |
                                                  std::uint32_t(bytes[4 * x + 3]) << 24;
                c = qRgb(h.red.value(p), h.green.value(p), h.blue.value(p));
            }
            }
            sink.put(line, x, c);
        }
    }
    return true;
}

bool decodeRle(const QByteArray& f, const Header& h, Sink& sink, UserMessage& why)
{
    const bool four = h.compression == kRle4;
    const auto* p = reinterpret_cast<const std::uint8_t*>(f.constData());
    qsizetype at = h.dataOffset;
    const qsizetype end = f.size();
    qint64 x = 0, stored = 0;  // stored: the line of the file, from the bottom
    auto broken = [&why](MessageKey what) {
        why = UserMessage(what);
        return false;
    };
    // A run that goes on past the picture's width (ImageMagick writes odd widths' runs into the
    // padding to an even one) is cut at the width, as image viewers cut it.
    auto put = [&](std::size_t index) {
        // Pixels past the width do not move on to the next line; only an end of line or a delta
        // changes stored.
        if (x < h.width) sink.put(sink.lineOf(stored), x, sink.paletteColour(index));
        ++x;
    };
    for (;;) {
        // Each round takes at least these two bytes or returns, so the loop ends with the data at
        // the latest.
        if (at + 2 > end) return broken(MessageKey::BmpRleUnended);
        const int count = p[at], value = p[at + 1];
        at += 2;
        if (count > 0) {  // a run of count pixels
            if (stored >= h.height) return broken(MessageKey::BmpRlePastEnd);
            // At 4 bits a run alternates between the two halves of the byte: count 5 with value
            // 0x3A gives 3, 10, 3, 10, 3.
            for (int i = 0; i < count; ++i) put(four ? std::size_t((i & 1) ? value & 15 : value >> 4) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            // stored may now equal the height, as after the last line; that is an error only if
            // more pixels follow.
            ++stored;
        } else if (value == 1) {  // end of the picture
            // The picture may end early; lines not reached keep the fill colour.
            return true;
        } else if (value == 2) {  // a delta: skipped pixels keep colour 0
            if (at + 2 > end) return broken(MessageKey::BmpRleDelta);
            x += p[at];
            stored += p[at + 1];
            at += 2;
            if (x > h.width || stored > h.height) return broken(MessageKey::BmpRleDelta);
        } else {  // value pixels given one by one, padded to a whole word
            const qsizetype bytes = four ? (value + 1) / 2 : value;
            if (at + bytes > end) return broken(MessageKey::BmpRleUnended);
            if (stored >= h.height) return broken(MessageKey::BmpRlePastEnd);
            for (int i = 0; i < value; ++i)
                put(four ? std::size_t((i & 1) ? p[at + i / 2] & 15 : p[at + i / 2] >> 4) : p[at + i]);
            // Five 4-bit pixels take 3 bytes and one of padding. A missing padding byte is noticed
            // at the next round's length check.
            at += bytes + (bytes & 1);
        }
    }
}

}  // namespace

DecodedBitmap decodeBmp(const QByteArray& file, int keepLines)
{
    Header h;
    UserMessage why;
    if (!readHeader(file, h, why)) return unreadable(why);
    // At least one line is kept, so a keepLines of 0 or less does not ask for an empty image.
    Sink sink(h, std::max(keepLines, 1));
    if (!sink.ok()) return unreadable(UserMessage(MessageKey::BmpNoMemory));
    const bool rle = h.compression == kRle8 || h.compression == kRle4;
    if (!(rle ? decodeRle(file, h, sink, why) : decodePlain(file, h, sink, why))) return unreadable(why);
    DecodedBitmap d;
    d.top = sink.take();
    // The full size from the header, while top may hold fewer lines.
    d.width = int(h.width);
    d.height = int(h.height);
    return d;
}
