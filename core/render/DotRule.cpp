#include "core/render/DotRule.h"

int luma(int r, int g, int b, LumaOrder order)
{
    // The sums are evaluated exactly in this order; the build disables FMA contraction.
    double luma;
    if (order == LumaOrder::Message) {
        const double gb = 0.587 * double(g) + 0.114 * double(b);
        luma = gb + 0.299 * double(r);
    } else {
        const double rb = 0.299 * double(r) + 0.114 * double(b);
        luma = rb + 0.587 * double(g);
    }
    return int(luma);
}

void packDotMatrix(const QImage& canvas, int width, int height, std::uint8_t threshold, std::uint8_t* buffer,
                   int stride, LumaOrder order)
{
    const QImage rgb = (canvas.format() == QImage::Format_RGB32 || canvas.format() == QImage::Format_ARGB32)
                           ? canvas
                           : canvas.convertToFormat(QImage::Format_RGB32);
    const int w = std::min(width, rgb.width());
    const int h = std::min(height, rgb.height());
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        std::uint8_t* out = buffer + std::size_t(y) * std::size_t(stride);
        for (int x = 0; x < w; ++x) {
            const QRgb p = line[x];
            if (isLitDot(qRed(p), qGreen(p), qBlue(p), threshold, order))
                out[x >> 3] &= std::uint8_t(~(0x80u >> (x & 7)));
        }
    }
    // pixels outside the canvas have nothing drawn: they count as black, which is lit only
    // when the threshold is 0.
    if (threshold == 0) {
        for (int y = 0; y < height; ++y)
            for (int x = (y < h ? w : 0); x < width; ++x)
                buffer[std::size_t(y) * std::size_t(stride) + std::size_t(x >> 3)] &= std::uint8_t(~(0x80u >> (x & 7)));
    }
}
