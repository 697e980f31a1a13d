#pragma once
// Turns the eight rows into the message data the sign stores: one line-major dot matrix in
// which the rows stand side by side, each on a byte boundary, and the row length table
// (bytes per pixel line of each row). Enforces the column and byte limits.
//
// The functions read a record freshly taken from the form (enabled, content type, text) and
// the record's own values (fonts, pixel height, rotation, threshold, limits).
#include "core/project/ProjectRecord.h"
#include "core/settings/Catalogue.h"
#include "core/sign/SignImage.h"

#include <QByteArray>
#include <QImage>

#include <array>
#include <cstdint>

struct RowLayout {
    RowLengths rowLengths{};                              // L(i): bytes per pixel line of row i
    std::array<std::uint32_t, kRowCount> paddedWidths{};  // P(i) = 8 L(i), in columns
    std::uint32_t stride = 0;                             // S: bytes per pixel line of the whole image
    std::uint32_t canvasWidth = 0;                        // 8 S columns
    std::uint32_t total = 0;                              // T = h S bytes
};

// The width of row i in columns: 0 when disabled, empty, or a picture that cannot be loaded.
std::uint32_t measureRow(const ProjectRecord& record, int row);

// The sum of the eight raw row widths: the usage counter of the form.
int countUsedColumns(const ProjectRecord& record);

// Measures rows 0 to 7 in order and checks the limits. A row whose padded width exceeds
// ITEM_LIMIT fails with EXCEED_ITEM_LIMIT (its 1-based number; later rows are not measured);
// a total above BUFFER_LIMIT fails with EXCEED_TOTAL_LIMIT.
bool checkLimits(const ProjectRecord& record, RowLayout& layout, UserMessage* error);

// Draws row i into the canvas with its left edge at column x: a picture at its own size in
// its own colours (lines below the pixel height are lost), a text through drawTextLine.
void drawRow(QImage& canvas, const ProjectRecord& record, int row, int x);

// Row i's P(i) columns of the message data as they are drawn, with whatever the neighbouring rows'
// glyphs reach into them (the rows are drawn side by side, unclipped): what the sign shows of the
// row. Null when the row is off or empty, or the limits fail.
QImage drawRowAsSent(const ProjectRecord& record, int row);

// The whole build. All rows empty is success with no bytes. Failures: the limit messages, or
// MEMORY_ALLOCATION_FAILED when the buffer or the canvas cannot be had.
bool buildMessageData(const ProjectRecord& record, MessageData& out, UserMessage* error);
