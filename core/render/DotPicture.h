#pragma once
// Pictures of dots: message data (or any drawn row) turned back into a grid of lit and dark
// dots, and that grid painted as the sign shows it. The simulator, the command line's render
// and the preview all paint through here.
#include "core/render/DotRule.h"
#include "core/settings/Configuration.h"

#include <QByteArray>
#include <QColor>
#include <QImage>

#include <array>
#include <cstdint>
#include <vector>

class DotGrid {
public:
    DotGrid() = default;
    DotGrid(int columns, int lines) : m_columns(columns), m_lines(lines), m_lit(std::size_t(columns) * lines, false) {}

    int columns() const { return m_columns; }
    int lines() const { return m_lines; }
    bool lit(int column, int line) const { return m_lit[std::size_t(line) * m_columns + column]; }
    void set(int column, int line, bool lit) { m_lit[std::size_t(line) * m_columns + column] = lit; }
    bool operator==(const DotGrid&) const = default;

    // The grid as text, one character per dot ('#' lit, '.' dark), one line per dot line.
    QString toText(QChar litChar = u'#', QChar darkChar = u'.') const;

private:
    int m_columns = 0;
    int m_lines = 0;
    std::vector<bool> m_lit;
};

// The dots of message data: all rows side by side (row -1), or row `row`'s band alone
// (its L(row) x 8 columns, padding included), at most maxColumns of them. Data shorter than the
// table says reads as dark.
DotGrid unpackMessageData(const QByteArray& data, const std::array<std::uint32_t, 8>& rowLengths, int pixelHeight,
                          int row = -1, int maxColumns = 1 << 20);

// The dots of logo data: bytesPerLine x 8 columns by pixelHeight lines.
DotGrid unpackLogoData(const QByteArray& data, std::uint32_t bytesPerLine, int pixelHeight);

// The dots a drawn surface gives by the dot rule of the message data.
DotGrid dotsFromImage(const QImage& image, std::uint8_t threshold);

// How dots are painted: each dot a square of dotSize pixels at pitch pixels from the next,
// the rest in the background colour. The preview paints pitch 2, dot size 1.
struct DotStyle {
    int pitch = 2;
    int dotSize = 1;
    QRgb background = qRgb(16, 16, 16);
    QRgb dark = qRgb(0, 64, 0);
    QRgb lit = qRgb(0, 255, 0);
};

// A settings colour (0x00BBGGRR) as a Qt colour.
QRgb colorFromColorref(std::uint32_t colorref);

// The preview colours of the configuration (BK_COLOR, DARK_COLOR, HILIGHT_COLOR), at the given pitch.
DotStyle dotStyleFor(const Configuration& configuration, int pitch = 2, int dotSize = 1);

// The grid painted: columns x pitch - (pitch - dotSize) wide, likewise high.
QImage paintDotGrid(const DotGrid& grid, const DotStyle& style);
// The same picture as a PNG of two bits a pixel, written without an image plugin (a grid of no
// columns is one dark column).
QByteArray dotGridPng(const DotGrid& grid, const DotStyle& style);
