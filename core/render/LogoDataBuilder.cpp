/*
 * Draws the logo settings into pictures and packs the one matching the project's pixel height into
 * dots. Text is painted here and pictures are read from disk, and both end as an image with the
 * width and height that count at each sign height. Nothing is kept between calls: the caller holds
 * the LogoImages and hands them to the packing, so they must have been built for the height in use
 * by then.
 */
#include "core/render/LogoDataBuilder.h"

#include "core/render/DotRule.h"
#include "core/render/PictureFile.h"
#include "core/render/TextRasteriser.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

namespace {

constexpr int kWidth12 = 48;
constexpr int kWidth16 = 64;

// One text logo picture: size maxWidth x cellHeight, the text on one line from the top-left.
QImage renderTextLogo(const LogoSettings& logo, int maxWidth, int cellHeight, int& width)
{
    QImage image(maxWidth, cellHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    const QFont font = makeCellFont(logo.faceName, logo.bold ? 700 : 400, cellHeight, logo.italic != 0, &image);
    const QFontMetrics fm(font, &image);
    // The same flags serve measuring and drawing, so the width agrees with what is painted. With
    // TextShowMnemonic an ampersand is not shown but underlines the next character: "A&B" is
    // measured and drawn as "AB".
    const int flags = Qt::TextShowMnemonic | Qt::TextSingleLine;
    const QRect measured(0, 0, fm.size(flags, logo.content).width(), fm.height());
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::white);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.drawText(measured, flags | Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, logo.content);
    // A text 70 columns wide on the 48-column picture gives 48; the rest has already fallen off
    // the image.
    width = std::min(measured.width(), maxWidth);
    return image;
}

}  // namespace

int logoColumnsFor(int pixelHeight) { return pixelHeight == 12 ? kWidth12 : kWidth16; }

LogoImages rebuildLogoImages(const LogoSettings& logo, const QString& pictureFolder, int onlyHeight)
{
    LogoImages images;
    if (logo.content.isEmpty()) return images;
    if (logo.isImage) {
        const QImage picture = loadPictureFile(logo.content, pictureFolder);
        if (picture.isNull()) return images;
        // Both heights share one picture and only the sizes differ: one of 60 x 16 counts as 48 x
        // 12 on a 12-line sign and as 60 x 16 on a 16-line one.
        images.image12 = images.image16 = picture;
        images.width12 = std::min(picture.width(), kWidth12);
        images.width16 = std::min(picture.width(), kWidth16);
        images.height12 = std::min(picture.height(), 12);
        images.height16 = std::min(picture.height(), 16);
    } else {
        if (onlyHeight != 16) {
            images.image12 = renderTextLogo(logo, kWidth12, 12, images.width12);
            images.height12 = 12;
            // A text that takes up no columns counts as no logo at all, so the other height is not
            // kept either.
            if (images.width12 == 0) return LogoImages();
        }
        if (onlyHeight != 12) {
            images.image16 = renderTextLogo(logo, kWidth16, 16, images.width16);
            images.height16 = 16;
            if (images.width16 == 0) return LogoImages();
        }
    }
    return images;
}

void fillDefaultLogoFace(LogoSettings& logo)
{
    if (!logo.faceName.isEmpty()) return;
    // The sign's default face, upright and regular as the interface font is drawn there.
    logo.faceName = defaultSignFace();
    const QFont font = QGuiApplication::font();
    // Boldness and slant are carried over only when the default sign face is the interface font's
    // own family; for another face the interface font's style says nothing.
    const bool interfaceFont = logo.faceName == font.family();
    logo.bold = interfaceFont && font.weight() >= QFont::Bold ? 1 : 0;
    logo.italic = interfaceFont && font.italic() ? 1 : 0;
}

bool anyRowShowsLogo(const Project& s)
{
    for (int i = 0; i < kRowCount; ++i)
        if (s.rows[i].enabled && isLogoOverlay(s.rows[i].overlay)) return true;
    return false;
}

bool buildLogoData(const Project& snapshot, const LogoImages& images, std::uint8_t threshold, LogoData& out,
                   UserMessage* error)
{
    // Cleared first, so a failure, or a project that shows no logo, leaves the caller with empty
    // data and not that of an earlier build.
    out = LogoData();
    if (!anyRowShowsLogo(snapshot)) return true;
    if (!images.exists()) {
        if (error) *error = UserMessage(MessageKey::LogoInvalid);
        return false;
    }
    const int h = effectivePixelHeight(snapshot.pixelHeight);
    const int w = images.widthFor(h);
    // Rounds up to whole bytes: a logo 50 columns wide takes 7 bytes a line, and the canvas is 56
    // columns with the last 6 left black.
    const int B = (w + 7) >> 3;
    out.bytesPerLine = std::uint32_t(B);
    out.bytes = QByteArray(qsizetype(B) * h, char(0xFF));

    QImage canvas(8 * B, h, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    copyPixels(canvas, images.imageFor(h), 0, 0);
    packDotMatrix(canvas, 8 * B, h, threshold, reinterpret_cast<std::uint8_t*>(out.bytes.data()), B, LumaOrder::Logo);
    return true;
}
