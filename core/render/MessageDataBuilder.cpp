/*
 * Measures the rows, lays them out on byte boundaries, draws them on one canvas and packs that
 * into bytes. The layout made by checkLimits steers all later steps, so it has to succeed before
 * anything is drawn. The full build and the single-row drawing share the same layout and drawing
 * loop, which keeps a row's preview equal to what is packed. Picture rows are loaded once to be
 * measured and again to be drawn.
 */
#include "core/render/MessageDataBuilder.h"

#include "core/render/DotRule.h"
#include "core/render/PictureFile.h"
#include "core/render/TextRasteriser.h"

#include <limits>
#include <new>

namespace {

bool isTextRow(const ProjectRecord& record, int row) { return record.rows[row].contentType == kContentText; }

// How row's text is drawn: its face and weight at the project's height and rotation.
TextStyle textStyleOf(const ProjectRecord& record, int row)
{
    return {record.rows[row].fontFace, record.rows[row].fontWeight, effectivePixelHeight(record.pixelHeight),
            unsigned(effectiveRotation(record.rotation))};
}

}  // namespace

// A picture is loaded just for its width, and a text is measured with the same style drawRow uses,
// so the space reserved and the drawing rest on the same face, height and rotation.
std::uint32_t measureRow(const ProjectRecord& record, int row)
{
    if (!record.rows[row].enabled) return 0;
    const QString& text = record.rows[row].content;
    if (text.isEmpty()) return 0;
    if (!isTextRow(record, row)) {
        const QImage image = loadPictureFile(text, record.pictureFolder);
        return image.isNull() ? 0 : std::uint32_t(image.width());
    }
    return std::uint32_t(measureTextLine(text, textStyleOf(record, row)));
}

int countUsedColumns(const ProjectRecord& record)
{
    std::uint32_t used = 0;
    // Adds the widths before padding: rows of 10 and 3 columns count as 13 here, though they take
    // 16 + 8 = 24 columns in the message data.
    for (int i = 0; i < kRowCount; ++i) used += measureRow(record, i);
    return int(used);
}

bool checkLimits(const ProjectRecord& record, RowLayout& layout, UserMessage* error)
{
    layout = RowLayout();
    for (int i = 0; i < kRowCount; ++i) {
        // Held in 64 bits so that adding 7 or multiplying back by 8 cannot wrap round. A width of
        // 13 gives L = 2 and P = 16.
        const std::uint64_t w = measureRow(record, i);
        const std::uint32_t L = std::uint32_t((w + 7) >> 3);
        const std::uint64_t P = std::uint64_t(L) << 3;
        // The padded width is what counts: 13 columns fail a limit of 15, because they take up 16.
        if (P > record.itemLimit) {
            if (error) *error = UserMessage(MessageKey::ExceedItemLimit, {QString::number(i + 1)});
            // The rows already measured are dropped too, so a failed check leaves no half-filled
            // layout behind.
            layout = RowLayout();
            return false;
        }
        layout.rowLengths[i] = L;
        layout.paddedWidths[i] = std::uint32_t(P);
        layout.stride += L;
        layout.canvasWidth += std::uint32_t(P);
    }
    // Multiplied in 64 bits, so a large product is compared with the limit before it is narrowed
    // to 32.
    const std::uint64_t total = std::uint64_t(effectivePixelHeight(record.pixelHeight)) * layout.stride;
    if (total > record.bufferLimit) {
        if (error) *error = UserMessage(MessageKey::ExceedTotalLimit);
        layout = RowLayout();
        return false;
    }
    layout.total = std::uint32_t(total);
    return true;
}

void drawRow(QImage& canvas, const ProjectRecord& record, int row, int x)
{
    const QString& text = record.rows[row].content;
    if (text.isEmpty()) return;
    if (!isTextRow(record, row)) {
        const QImage image = loadPictureFile(text, record.pictureFolder);
        // A picture that cannot be loaded draws nothing, which matches its measured width of 0.
        if (!image.isNull()) copyPixels(canvas, image, x, 0);
        return;
    }
    drawTextLine(canvas, text, textStyleOf(record, row), QPoint(x, 0));
}

namespace {

// Draws every row that has columns at its place in the message data's canvas, side by side.
void drawRowsSideBySide(QImage& canvas, const ProjectRecord& record, const RowLayout& layout)
{
    int x = 0;
    for (int i = 0; i < kRowCount; ++i) {
        if (layout.paddedWidths[i] > 0) drawRow(canvas, record, i, x);
        // Moves on by the padded width, which keeps each row on a byte boundary: with widths 16, 0
        // and 8 the third row starts at column 16.
        x += int(layout.paddedWidths[i]);
    }
}

}  // namespace

QImage drawRowAsSent(const ProjectRecord& record, int row)
{
    RowLayout layout;
    if (!checkLimits(record, layout, nullptr) || layout.paddedWidths[row] == 0) return QImage();
    // Every row is drawn, as the build draws them: a glyph may reach past an empty row too.
    QImage canvas(int(layout.canvasWidth), effectivePixelHeight(record.pixelHeight), QImage::Format_RGB32);
    if (canvas.isNull()) return QImage();
    canvas.fill(Qt::black);
    drawRowsSideBySide(canvas, record, layout);
    int start = 0;
    // The row's left edge is the sum of the padded widths before it, the same place the drawing
    // loop gave it.
    for (int i = 0; i < row; ++i) start += int(layout.paddedWidths[i]);
    return canvas.copy(start, 0, int(layout.paddedWidths[row]), canvas.height());
}

bool buildMessageData(const ProjectRecord& record, MessageData& out, UserMessage* error)
{
    out = MessageData();
    RowLayout layout;
    if (!checkLimits(record, layout, error)) return false;
    out.rowLengths = layout.rowLengths;
    // Must come before the canvas is made: an image of width 0 is null and would be taken below
    // for a failed allocation.
    if (layout.total == 0) return true;

    const int h = effectivePixelHeight(record.pixelHeight);
    QImage canvas;
    try {
        // QImage takes its sizes as int, so a size that does not fit is sent down the same path as
        // memory that cannot be had.
        if (layout.total > std::uint32_t(std::numeric_limits<int>::max()) ||
            layout.canvasWidth > std::uint32_t(std::numeric_limits<int>::max()))
            throw std::bad_alloc();
        out.bytes = QByteArray(qsizetype(layout.total), char(0xFF));
        canvas = QImage(int(layout.canvasWidth), h, QImage::Format_RGB32);
        // QImage reports a failed allocation by being null, not by throwing, so it is turned into
        // the exception here.
        if (canvas.isNull()) throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        // Also takes back the row lengths set above, so lengths are not returned without their
        // bytes.
        out = MessageData();
        if (error) *error = UserMessage(MessageKey::MemoryAllocationFailed);
        return false;
    }
    canvas.fill(Qt::black);
    drawRowsSideBySide(canvas, record, layout);
    packDotMatrix(canvas, int(layout.canvasWidth), h, record.brightnessThreshold,
                  reinterpret_cast<std::uint8_t*>(out.bytes.data()), int(layout.stride));
    return true;
}
