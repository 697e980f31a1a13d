#pragma once
// The dot rule shared by the encoder and the preview: a pixel is a lit dot when its luminance,
// computed in double precision in a fixed order and truncated, reaches the threshold.
// Message data and logo data sum the three products in different orders, which changes the
// result by one for a few colours; both orders are kept exactly.
#include <QImage>

#include <cstdint>

enum class LumaOrder {
    Message,  // (0.587 G + 0.114 B) + 0.299 R
    Logo,     // (0.299 R + 0.114 B) + 0.587 G
};

int luma(int r, int g, int b, LumaOrder order);

inline bool isLitDot(int r, int g, int b, std::uint8_t threshold, LumaOrder order = LumaOrder::Message)
{
    return luma(r, g, b, order) >= int(threshold);
}

// Clears the bit of every lit pixel of the canvas's top-left width x height block in buffer,
// which the caller has filled with 0xFF: line-major, stride bytes a line, bit 7 the leftmost
// column of each byte, 0 a lit dot.
void packDotMatrix(const QImage& canvas, int width, int height, std::uint8_t threshold, std::uint8_t* buffer,
                   int stride, LumaOrder order = LumaOrder::Message);
