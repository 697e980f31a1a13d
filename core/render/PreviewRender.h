#pragma once
// One message row as the preview shows it, turned into dots: the row's text (in its font, at
// the pixel height and rotation) or its BMP picture, with its clock, date or logo overlay placed
// at the left, right or centre. Painted by the preview widget and by lucebox-cli render --row.
#include "core/render/DotPicture.h"
#include "core/render/LogoDataBuilder.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

struct PreviewContent {
    int pixelHeight = -1;  // 12 or 16; -1 while not set
    int contentType = -1;  // 0 text, 1 picture, -1 nothing
    int rotation = 0;
    int overlay = 0;  // 0 to 15; -1 no selection
    QString content;  // the text, or the BMP path
    QString faceName;
    std::uint16_t weight = 0;
    QString pictureFolder;  // where a relative picture path is taken from
    // The row as the sign gets it (drawRowAsSent), shown in place of drawing the content alone
    // when set: the neighbours' glyphs that reach into it included, its own cut at its width.
    QImage asSent;
};

// The overlay drawn white on black at the top-left of surface (at least cols wide, pixel height
// tall); returns its width and height in dots (0, 0: nothing drawn). Clocks and dates are as
// wide as their placeholder ("88:88:88", "88:88", "8888-88-88") plus one blank column, in the
// default interface font at the pixel height; the blinking clock flips colonPhase at every
// drawing and shows the colon when the flipped phase is 1. A logo is its picture plus one column.
QSize drawOverlay(QImage& surface, int overlay, int pixelHeight, const LogoImages& logo, const QDateTime& now,
                  bool& colonPhase);

// The row as cols x pixel height dots, lit by the message data's dot rule at threshold.
DotGrid renderPreviewRow(const PreviewContent& row, int cols, const LogoImages& logo, const QDateTime& now,
                         std::uint8_t threshold, bool& colonPhase);
