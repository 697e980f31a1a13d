#pragma once
// What a sign was given, as a picture for people (the agent's preview topic, a dashboard): every
// row side by side as the message data holds them (as lucebox-cli render draws them), each dot a
// square of dotSize pixels at pitch pixels from the next, lit dots in the lit colour, the others
// dark, on the background. Written as a PNG with QtCore alone, so a box that only forwards images
// draws its previews without the drawing libraries.
#include "core/sign/SignImage.h"

#include <QByteArray>

#include <vector>

struct PreviewColours {
    quint32 background = 0x101010;  // 0xRRGGBB
    quint32 dark = 0x004000;
    quint32 lit = 0x00FF00;
};

// The dots of the message data: columns x pixelHeight, lit as the sign shows them (a bit 0).
struct SignDots {
    int columns = 0;
    int lines = 0;
    std::vector<bool> lit;  // line-major
    bool at(int x, int y) const { return lit[std::size_t(y) * std::size_t(columns) + std::size_t(x)]; }
};
SignDots signDots(const SignImage& image);

// The PNG (at least one column wide: a sign with no rows is one dark column).
QByteArray signPreviewPng(const SignImage& image, const PreviewColours& colours, int pitch = 4, int dotSize = 3);
// Any dots painted so, as a PNG of two bits a pixel (at least one column wide, as above).
QByteArray dotsPng(const SignDots& dots, const PreviewColours& colours, int pitch, int dotSize);
