#pragma once
// The logo: two pictures derived from the logo settings (one for 12-line and one for 16-line
// signs, at most 48 x 12 and 64 x 16), and the logo data packed from the one for the current
// pixel height in the message data's dot layout.
#include "core/project/LogoSettings.h"
#include "core/project/ProjectRecord.h"
#include "core/settings/Catalogue.h"
#include "core/sign/SignImage.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>

struct LogoImages {
    QImage image12, image16;  // the pictures; an image logo keeps the whole file's picture
    int width12 = 0, height12 = 0;
    int width16 = 0, height16 = 0;

    // A logo exists when it was drawn at a height (a logo drawn for one height only, as the
    // command line draws it for its project, has the other's width 0).
    bool exists() const { return width12 != 0 || width16 != 0; }
    const QImage& imageFor(int pixelHeight) const { return pixelHeight == 12 ? image12 : image16; }
    int widthFor(int pixelHeight) const { return pixelHeight == 12 ? width12 : width16; }
    int heightFor(int pixelHeight) const { return pixelHeight == 12 ? height12 : height16; }
};

// The columns the sign keeps of a logo at a pixel height: 48 at 12 lines, 64 at 16.
int logoColumnsFor(int pixelHeight);

// Renders the logo pictures from the settings: none for an empty content or a picture that
// cannot be loaded; a text logo in its face, bold and italic, one line, cut to 48 or 64 columns.
// A relative picture path is taken relative to pictureFolder (the project's). A text logo is
// drawn at both heights, or only at onlyHeight (12 or 16) when that is given: a program that
// draws for one pixel height spares itself the other's face.
LogoImages rebuildLogoImages(const LogoSettings& logo, const QString& pictureFolder = QString(), int onlyHeight = 0);

// As every load of a project does: a logo without a face takes the face, boldness and slant
// of the system's default interface font.
void fillDefaultLogoFace(LogoSettings& logo);

// Whether an enabled row of the snapshot shows the logo (overlay 13, 14 or 15).
bool anyRowShowsLogo(const Project& snapshot);

// Packs the logo for the snapshot's pixel height when an enabled row shows it; succeeds with
// no bytes when none does. Fails with LOGO_INVALID when a row needs a logo that does not exist.
bool buildLogoData(const Project& snapshot, const LogoImages& images, std::uint8_t threshold, LogoData& out,
                   UserMessage* error);
