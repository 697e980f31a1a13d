/*
 * Turns packed bits or a drawn image into a DotGrid, and a DotGrid into text, pixels or a PNG. In
 * packed data a cleared bit is a lit dot; the two unpack functions only work out the stride and
 * the band, and one shared loop reads the bits.
 */
#include "core/render/DotPicture.h"

#include "core/sign/SignPreview.h"

#include <QPainter>

QString DotGrid::toText(QChar litChar, QChar darkChar) const
{
    QString text;
    text.reserve((m_columns + 1) * m_lines);
    for (int y = 0; y < m_lines; ++y) {
        for (int x = 0; x < m_columns; ++x) text += lit(x, y) ? litChar : darkChar;
        text += u'\n';
    }
    return text;
}

namespace {

DotGrid unpackBand(const QByteArray& data, std::uint64_t stride, std::uint64_t firstByte, std::uint64_t bandBytes,
                   int pixelHeight, int maxColumns = 1 << 20)
{
    // Clamped before the grid is allocated, so a huge row length cannot ask for more than
    // maxColumns allows: the default is 131072 bytes a line. A negative maxColumns counts as 0.
    bandBytes = std::min<std::uint64_t>(bandBytes, std::uint64_t(std::max(maxColumns, 0) + 7) / 8);
    DotGrid grid(int(bandBytes * 8), pixelHeight);
    for (int y = 0; y < pixelHeight; ++y) {
        for (std::uint64_t b = 0; b < bandBytes; ++b) {
            const std::uint64_t index = std::uint64_t(y) * stride + firstByte + b;
            // Bytes past the end are skipped; their dots stay dark because a new grid starts all
            // dark.
            if (index >= std::uint64_t(data.size())) continue;
            const std::uint8_t byte = std::uint8_t(data[qsizetype(index)]);
            // Bit 7 is the leftmost column: 0x7F lights only the first of its eight dots.
            for (int bit = 0; bit < 8; ++bit)
                if (!(byte & (0x80u >> bit))) grid.set(int(b * 8 + bit), y, true);
        }
    }
    return grid;
}

}  // namespace

DotGrid unpackMessageData(const QByteArray& data, const std::array<std::uint32_t, 8>& rowLengths, int pixelHeight,
                          int row, int maxColumns)
{
    // Each line holds the eight bands one after another: with lengths 4, 2 and six zeros, row 1
    // starts at byte 4, is 2 bytes wide, and the stride is 6. row must be at most 7.
    std::uint64_t stride = 0, offset = 0;
    for (int i = 0; i < 8; ++i) {
        if (i < row) offset += rowLengths[i];
        stride += rowLengths[i];
    }
    const std::uint64_t band = row < 0 ? stride : rowLengths[row];
    return unpackBand(data, stride, row < 0 ? 0 : offset, band, pixelHeight, maxColumns);
}

DotGrid unpackLogoData(const QByteArray& data, std::uint32_t bytesPerLine, int pixelHeight)
{
    return unpackBand(data, bytesPerLine, 0, bytesPerLine, pixelHeight);
}

DotGrid dotsFromImage(const QImage& image, std::uint8_t threshold)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    DotGrid grid(rgb.width(), rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            grid.set(x, y, isLitDot(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), threshold));
    }
    return grid;
}

// The low byte is red: 0x00FF8000 gives red 0, green 128, blue 255.
QRgb colorFromColorref(std::uint32_t c) { return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

DotStyle dotStyleFor(const Configuration& configuration, int pitch, int dotSize)
{
    DotStyle style;
    style.pitch = pitch;
    style.dotSize = dotSize;
    style.background = colorFromColorref(configuration.backgroundColor);
    style.dark = colorFromColorref(configuration.darkColor);
    style.lit = colorFromColorref(configuration.hilightColor);
    return style;
}

QImage paintDotGrid(const DotGrid& grid, const DotStyle& style)
{
    // No gap follows the last dot: 3 columns at pitch 2 and dot size 1 take 3 x 2 - 1 = 5 pixels.
    // The minimum of 1 keeps an empty grid from giving a null image.
    const int gap = style.pitch - style.dotSize;
    const int w = std::max(1, grid.columns() * style.pitch - gap);
    const int h = std::max(1, grid.lines() * style.pitch - gap);
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(style.background);
    for (int y = 0; y < grid.lines(); ++y) {
        for (int x = 0; x < grid.columns(); ++x) {
            const QRgb colour = grid.lit(x, y) ? style.lit : style.dark;
            for (int dy = 0; dy < style.dotSize; ++dy) {
                QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y * style.pitch + dy));
                for (int dx = 0; dx < style.dotSize; ++dx) line[x * style.pitch + dx] = colour;
            }
        }
    }
    return image;
}

QByteArray dotGridPng(const DotGrid& grid, const DotStyle& style)
{
    SignDots dots;
    dots.columns = grid.columns();
    dots.lines = grid.lines();
    dots.lit.resize(std::size_t(dots.columns) * std::size_t(dots.lines));
    for (int y = 0; y < dots.lines; ++y)
        for (int x = 0; x < dots.columns; ++x)
            dots.lit[std::size_t(y) * std::size_t(dots.columns) + x] = grid.lit(x, y);
    // qRgb sets the top byte to 0xFF; the mask leaves 0x00RRGGBB.
    const PreviewColours colours{style.background & 0xFFFFFFu, style.dark & 0xFFFFFFu, style.lit & 0xFFFFFFu};
    return dotsPng(dots, colours, style.pitch, style.dotSize);
}
