/*
 * Draws one row of the sign as a grid of dots. RenderPreviewRow paints the overlay and the row's
 * content on two black surfaces of the same size, lays the overlay over the content and turns the
 * result into dots by the threshold. The overlay is drawn first because its width decides how far
 * the content moves. The caller keeps colonPhase from one call to the next.
 */
#include "preview/PreviewRender.h"

#include "encode/BitmapFile.h"
#include "encode/TextRasteriser.h"

#include <QFontMetrics>
#include <QPainter>

// Codes 1 to 15 run in groups of three, one code for each placement: 0 is left, 1 right and 2
// centred. Overlay 14 gives 1, while 13 falls to the default 0.
int OverlayPlacement(int overlay)
{
    switch (overlay) {
    case 2:
    case 5:
    case 8:
    case 11:
    case 14: return 1;
    case 3:
    case 6:
    case 9:
    case 12:
    case 15: return 2;
    default: return 0;
    }
}

QSize DrawOverlay(QImage& surface, int overlay, int pixelHeight, const LogoImages& logo, const QDateTime& now,
                  bool& colonPhase)
{
    if (overlay >= 1 && overlay <= 12) {
        // The box is measured from a fixed pattern, not from the current time, so its width stays
        // the same as the digits change.
        const QString placeholder = overlay <= 3   ? QStringLiteral("88:88:88")
                                    : overlay <= 6 ? QStringLiteral("88:88")
                                                   : QStringLiteral("8888-88-88");
        QString text;
        if (overlay <= 3) {
            text = now.toString(QStringLiteral("HH:mm:ss"));
        } else if (overlay <= 6) {
            // Each call flips the phase, so the colon blinks at the pace of the calls.
            colonPhase = !colonPhase;
            text = now.toString(colonPhase ? QStringLiteral("HH:mm") : QStringLiteral("HH mm"));
        } else if (overlay <= 9) {
            text = now.toString(QStringLiteral("yyyy-MM-dd"));
        } else {
            text = now.toString(QStringLiteral("dd-MM-yyyy"));
        }
        const QFont font = MakeCellFont(QString(), 400, pixelHeight, false, &surface);
        const QFontMetrics fm(font, &surface);
        const int flags = Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignLeft;
        const QRect box(0, 0, fm.size(Qt::TextSingleLine, placeholder).width(), pixelHeight);
        QPainter p(&surface);
        p.fillRect(box, Qt::black);
        p.setFont(font);
        p.setPen(Qt::white);
        p.setClipRect(box);
        p.drawText(box, flags, text);
        // The extra column stays black, a gap before the content that follows a left overlay.
        return QSize(box.width() + 1, pixelHeight);
    }
    if (overlay >= 13 && overlay <= 15 && logo.exists()) {
        const int w = logo.widthFor(pixelHeight), h = logo.heightFor(pixelHeight);
        QImage part = logo.imageFor(pixelHeight).copy(0, 0, w, h);
        CopyPixels(surface, part, 0, 0);
        return QSize(w + 1, h);
    }
    return QSize(0, 0);
}

DotGrid RenderPreviewRow(const PreviewContent& row, int cols, const LogoImages& logo, const QDateTime& now,
                         std::uint8_t threshold, bool& colonPhase)
{
    const int h = row.pixelHeight == 12 ? 12 : 16;
    cols = std::max(cols, 1);
    QImage rowSurface(cols, h, QImage::Format_RGB32);
    QImage overlaySurface(cols, h, QImage::Format_RGB32);
    rowSurface.fill(Qt::black);
    overlaySurface.fill(Qt::black);

    const QSize o = DrawOverlay(overlaySurface, row.overlay, h, logo, now, colonPhase);
    const int ow = o.width();
    const int placement = ow > 0 ? OverlayPlacement(row.overlay) : 0;
    // Only a left overlay moves the content; a right or centred one covers part of the surface
    // instead.
    const int offset = placement == 0 ? ow : 0;

    if (row.contentType == kContentImage) {
        const QImage picture = LoadBitmapFile(row.content);
        if (!picture.isNull()) CopyPixels(rowSurface, picture.copy(0, 0, cols, h), offset, 0);
    } else if (row.contentType == kContentText) {
        DrawTextLine(&rowSurface, &row.content, row.faceName, row.weight, h, unsigned(EffectiveRotation(row.rotation)),
                     offset, 0, nullptr, false);
    }

    if (ow > 0) {
        // With 128 columns and an overlay 41 wide, right gives x = 87 and centred gives (128 - 41)
        // / 2 = 43.
        const int x = placement == 0 ? 0 : placement == 1 ? cols - ow : (cols - ow) / 2;
        CopyPixels(rowSurface, overlaySurface.copy(0, 0, ow, o.height()), x, 0);
    }
    return DotsFromImage(rowSurface, threshold);
}
