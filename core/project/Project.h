#pragma once
// The project: the eight rows of the message table and the three display options, as a .zt4 file
// holds them (the logo, stored beside them, is LogoSettings). A loaded project may hold any value;
// the effective values below are what the program works with.
#include "core/sign/SignVocabulary.h"

#include <QString>

#include <array>
#include <cstdint>

enum ContentType { kContentText = 0, kContentImage = 1 };

// One row of the message table.
struct MessageRow {
    int enabled = 0;               // 0 off, 1 on; 2 (a form's third state) is kept as read
    int contentType = 0;           // ContentType; -1: none chosen
    QString content;               // the text, or the BMP path of a picture row
    QString fontFace;              // "": the default face
    std::uint16_t fontWeight = 0;  // 100..900 (400 normal, 700 bold)
    int speed = 0;                 // speed index 0..7 (speeds 1..8)
    int effect = 0;                // SignEffect
    int overlay = 0;               // overlay index 0..15
    int blink = 0;                 // blink
    int border = 0;                // border

    bool operator==(const MessageRow&) const = default;
};

struct Project {
    std::array<MessageRow, kRowCount> rows{};
    int pixelHeight = 16;
    int rotation = 0;
    int brightness = 3;

    bool operator==(const Project&) const = default;
};

// A pixel height of 12 or 16 (anything else is 16), a rotation of 0, 90, 180 or 270 (anything
// else is 0) and a brightness of 1 to 5 (clamped).
int effectivePixelHeight(int pixelHeight);
int effectiveRotation(int rotation);
int effectiveBrightness(int brightness);
void normalizeDisplayOptions(Project& project);
