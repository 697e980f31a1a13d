#pragma once
// The one routine that turns a row's text into dots: white on black, in the row's font, at
// the display's pixel height and in one of four rotations; or, in measuring mode, only the
// text's length in display columns. The encoder and the preview both go through it, so they
// agree column for column.
#include <QFont>
#include <QImage>
#include <QString>

#include <cstdint>

// The face of a row or a logo that names none, for a cell height: a face drawn for that height
// where one is installed. At 16 dots (and for a new logo) GNU Unifont, a dot face of 16 lines that
// covers the Basic Multilingual Plane; at 12 dots WenQuanYi Zen Hei Sharp, whose 12-line strike
// keeps 0, O, 8 and B apart where Unifont reduced to 12 lines runs them together (Unifont where
// it is missing). Else the interface's default font.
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

// Draws text with its top-left corner at (x, y) of surface, or with measureOnly just measures
// it. Returns 1 when measured (and drawn), 0 when surface or text is absent or height is -1;
// extent, when given, receives the length in display columns. Rotation 0 and 180 lay the text
// out on one line; 90 and 270 put every character on a line of its own, each centred in a
// square cell of height pixels, so n characters stack to n x height columns. A single & is hidden and underlines the next character; && draws one &.
int drawTextLine(QImage* surface, const QString* text, const QString& faceName, std::uint16_t weight, int height,
                 unsigned rotation, int x, int y, int* extent, bool measureOnly);

// text drawn at rotation 0 as drawTextLine draws it, but not cut to its cell: the cell's top-left
// corner lies at (3 x height, 3 x height) of the image returned, which leaves three cells of room
// on every side. Whatever is lit outside the cell (extent x height) is lost on the sign.
QImage drawTextLineUncut(const QString& text, const QString& faceName, std::uint16_t weight, int height, int* extent);

// Lays text out as the multi-line layout of rotations 90 and 270 does: one character per line,
// with no extra break after a CR or LF (a CR LF pair breaks once). Exposed for tests.
QStringList splitIntoCharacterLines(const QString& text);
