#pragma once
// The one routine that turns a row's text into dots: white on black, in the row's font, at
// the display's pixel height and in one of four rotations; and its measure, the text's length in
// display columns. The encoder and the preview both go through it, so they agree column for
// column.
#include <QFont>
#include <QImage>
#include <QString>

#include <cstdint>

// The face of a row or a logo that names none, for a cell height: a face drawn for that height
// where one is installed. At 16 dots (and for a new logo) GNU Unifont, a dot face of 16 lines that
// covers the Basic Multilingual Plane; at 12 dots WenQuanYi Bitmap Song's 12-pixel strike
// (xfonts-wqy), drawn for that height with the whole of Chinese, else WenQuanYi Zen Hei Sharp,
// whose 12-line strike keeps 0, O, 8 and B apart where Unifont reduced to 12 lines runs them
// together (Unifont where both are missing). Else the interface's default font.
QString defaultSignFace(int cellHeight = 16);

// The font of one call: the face (empty: defaultSignFace(cellHeight) at weight 400),
// the weight on the 100-900 scale, and a size chosen so that the character cell (ascent plus
// descent) on device (an image by default) is cellHeight pixels, or as close below as the
// face's whole-pixel sizes allow (DejaVu Sans: 11 of 12). Glyphs are drawn without antialiasing and fully hinted: the sharpest dots
// at 12 and 16 lines.
QFont makeCellFont(const QString& faceName, int weight, int cellHeight, bool italic = false,
                   const QPaintDevice* device = nullptr);

// Fits a face to the cell of a height (its size, and the shift that places its ink), as the
// first drawing in it would, and keeps the result for every thread. Done ahead of time on
// another thread, it spares that first drawing the few milliseconds of fitting.
void prepareCellFont(const QString& faceName, int weight, int cellHeight, bool italic = false);

// Whether a character is one East Asian faces draw in a square (ideographs, kana, hangul,
// full-width forms): such characters may be placed in the cell apart from Latin ones.
bool isWideCharacter(char32_t c);

// How a row's text is drawn: its face ("" for defaultSignFace(height) at weight 400), its weight
// on the 100-900 scale, the cell's height (the display's pixel height) and the rotation (0, 90,
// 180 or 270 degrees).
struct TextStyle {
    QString face;
    std::uint16_t weight = 400;
    int height = 16;
    unsigned rotation = 0;
};

// The length of text in display columns as drawTextLine lays it out (0 for no text, or a height
// below 1). Rotation 0 and 180 lay the text out on one line; 90 and 270 put every character on a
// line of its own, each centred in a square cell of height pixels, so n characters stack to
// n x height columns. A single & is hidden and underlines the next character; && draws one &.
int measureTextLine(const QString& text, const TextStyle& style);

// Draws text white on black with its top-left corner at `at` of surface; returns its length in
// display columns, as measureTextLine gives it.
int drawTextLine(QImage& surface, const QString& text, const TextStyle& style, QPoint at = QPoint());

// text drawn at rotation 0 as drawTextLine draws it, but not cut to its cell: the cell's top-left
// corner lies at (3 x height, 3 x height) of the image returned, which leaves three cells of room
// on every side. Whatever is lit outside the cell (extent x height) is lost on the sign.
QImage drawTextLineUncut(const QString& text, const TextStyle& style, int* extent);

// Lays text out as the multi-line layout of rotations 90 and 270 does: one character per line,
// with no extra break after a CR or LF (a CR LF pair breaks once). Exposed for tests.
QStringList splitIntoCharacterLines(const QString& text);
