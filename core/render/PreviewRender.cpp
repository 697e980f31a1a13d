/*
 * Draws one row and its overlay on two separate black surfaces, lays the overlay over the row and
 * turns the result into dots. The overlay is drawn first because its width decides where the row's
 * content starts. The caller keeps colonPhase from one drawing to the next, or the clock would not
 * blink.
 */
#include "core/render/PreviewRender.h"

#include "core/render/PictureFile.h"
#include "core/render/TextRasteriser.h"

#include <QFontMetrics>
#include <QPainter>

QSize drawOverlay(QImage& surface, int overlay, int pixelHeight, const LogoImages& logo, const QDateTime& now,
                  bool& colonPhase)
{
    const Overlay o = decodeOverlay(overlay);
    if (o.isText()) {
        const QString placeholder = overlayPlaceholder(o.kind);
        // The blinking clock flips the phase at every drawing and shows the colon when it is 1.
        if (o.kind == OverlayKind::ClockMinutes) colonPhase = !colonPhase;
        const QString text = now.toString(overlayTimeFormat(o.kind, colonPhase));
        const QFont font = makeCellFont(QString(), 400, pixelHeight, false, &surface);
        const QFontMetrics fm(font, &surface);
        const int flags = Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignLeft;
        // The box takes its width from the placeholder and not from the current time, so the
        // overlay and the content beside it do not shift as the digits change.
        const QRect box(0, 0, fm.size(Qt::TextSingleLine, placeholder).width(), pixelHeight);
        QPainter p(&surface);
        p.fillRect(box, Qt::black);
        p.setFont(font);
        p.setPen(Qt::white);
        p.setClipRect(box);
        p.drawText(box, flags, text);
        return QSize(box.width() + 1, pixelHeight);
    }
    if (o.isLogo() && logo.exists()) {
        const int w = logo.widthFor(pixelHeight), h = logo.heightFor(pixelHeight);
        // An image logo keeps its whole picture, so it is cut here to the part that counts at this
        // height, such as 48 x 12.
        QImage part = logo.imageFor(pixelHeight).copy(0, 0, w, h);
        copyPixels(surface, part, 0, 0);
        return QSize(w + 1, h);
    }
    return QSize(0, 0);
}

DotGrid renderPreviewRow(const PreviewContent& row, int cols, const LogoImages& logo, const QDateTime& now,
                         std::uint8_t threshold, bool& colonPhase)
{
    // Any height but 12 is drawn as 16, the unset -1 included.
    const int h = row.pixelHeight == 12 ? 12 : 16;
    cols = std::max(cols, 1);
    QImage rowSurface(cols, h, QImage::Format_RGB32);
    QImage overlaySurface(cols, h, QImage::Format_RGB32);
    rowSurface.fill(Qt::black);
    overlaySurface.fill(Qt::black);

    const QSize o = drawOverlay(overlaySurface, row.overlay, h, logo, now, colonPhase);
    const int ow = o.width();
    const OverlayPlace place = ow > 0 ? decodeOverlay(row.overlay).place : OverlayPlace::Left;
    // Only a left overlay pushes the content aside. With one at the right or centre, or none, the
    // content starts at column 0.
    const int offset = place == OverlayPlace::Left ? ow : 0;

    // A row already drawn as sent wins over the content, whatever the content type.
    if (!row.asSent.isNull()) {
        copyPixels(rowSurface, row.asSent, offset, 0);
    } else if (row.contentType == kContentImage) {
        const QImage picture = loadPictureFile(row.content, row.pictureFolder);
        if (!picture.isNull()) copyPixels(rowSurface, picture.copy(0, 0, cols, h), offset, 0);
    } else if (row.contentType == kContentText) {
        drawTextLine(rowSurface, row.content, {row.faceName, row.weight, h, unsigned(effectiveRotation(row.rotation))},
                     QPoint(offset, 0));
    }

    if (ow > 0) {
        // With 64 columns and an overlay of 20, right gives x = 44 and centre 22. An overlay wider
        // than the row gets a negative x there, and copyPixels drops what falls outside.
        const int x = place == OverlayPlace::Left ? 0 : place == OverlayPlace::Right ? cols - ow : (cols - ow) / 2;
        // Copied last, blank column included, so it covers any content beneath it.
        copyPixels(rowSurface, overlaySurface.copy(0, 0, ow, o.height()), x, 0);
    }
    return dotsFromImage(rowSurface, threshold);
}
