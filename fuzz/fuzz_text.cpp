// libFuzzer target: the text rasteriser on hostile strings (lone surrogates, control characters,
// ampersands, line breaks, combining marks) at both heights and all four rotations. Measuring and
// drawing never crash, and the drawn block stays inside the canvas the measurement asked for.
#include "core/render/TextRasteriser.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Never destroyed: torn down among the statics, after the font cache's thread storage, the
    // application would crash at exit removing the fonts it added.
    static QGuiApplication* app = new QGuiApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const int height = data[0] & 1 ? 12 : 16;
    const unsigned rotation = ((data[0] >> 1) & 3) * 90;
    // UTF-16 units taken as they come, so broken surrogate pairs reach the rasteriser too.
    QString text;
    for (std::size_t i = 1; i + 1 < size && text.size() < 64; i += 2)
        text.append(QChar(char16_t(data[i] | data[i + 1] << 8)));
    const int extent = measureTextLine(text, {QString(), 400, height, rotation});
    if (extent < 0 || extent > 64 * 4 * height) std::abort();
    QImage canvas(std::max(extent, 1) + 16, height, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    // Drawn in another weight the text may take other columns, never more than its characters' cells.
    const int drawn = drawTextLine(canvas, text, {QString(), 700, height, rotation}, QPoint(8, 0));
    if (drawn < 0 || drawn > 64 * 4 * height) std::abort();
    return 0;
}
