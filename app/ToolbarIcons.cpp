#include "app/ToolbarIcons.h"

#include "app/CommandIds.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Draws one icon on a 16 x 15 canvas scaled by `scale`, its lines in ink.
QPixmap Draw(int command, int scale, const QColor& ink)
{
    QPixmap pixmap(16 * scale, 15 * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, scale > 1);
    const QPen pen(ink, 1.0);
    p.setPen(pen);
    switch (command) {
    case ID_FILE_OPEN: {  // a folder
        p.setBrush(QColor(240, 200, 90));
        p.drawRect(QRectF(1.5, 4.5, 13, 9));
        p.drawRect(QRectF(1.5, 2.5, 5, 2));
        break;
    }
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS: {  // a diskette; Save As adds a pencil
        p.setBrush(QColor(70, 110, 190));
        p.drawRect(QRectF(1.5, 1.5, 12, 12));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 6, 4));
        p.drawRect(QRectF(3.5, 8.5, 8, 5));
        if (command == ID_FILE_SAVE_AS) {
            p.setPen(QPen(QColor(200, 60, 40), 2.0));
            p.drawLine(QPointF(9, 13), QPointF(15, 7));
        }
        break;
    }
    case ID_ROTATE_0:
    case ID_ROTATE_90:
    case ID_ROTATE_180:
    case ID_ROTATE_270: {  // the letter A as a rotation turns it, over a dot matrix hint
        p.setPen(QPen(QColor(0, 140, 0), 1.0));
        for (int x = 1; x < 16; x += 3) p.drawPoint(QPointF(x + 0.5, 14.5));
        p.translate(8, 7);
        p.rotate((command - ID_ROTATE_0) * 90);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setBold(true);
        f.setPixelSize(12);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRectF(-7, -7, 14, 13), Qt::AlignCenter, QStringLiteral("A"));
        break;
    }
    case ID_HELP_MANUAL: {  // help: a question mark in a circle
        p.setBrush(QColor(60, 130, 220));
        p.drawEllipse(QRectF(1.5, 1, 13, 13));
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setBold(true);
        f.setPixelSize(11);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(1.5, 1, 13, 13), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    default: break;
    }
    return pixmap;
}

}  // namespace

QIcon ToolbarIcon(int command, const QPalette& palette)
{
    // The desktop's icon theme has the common commands; the program's own pictures stand in
    // where it has none, drawn in the palette's text colour so they show on dark themes too.
    const char* themed = command == ID_FILE_OPEN      ? "document-open"
                         : command == ID_FILE_SAVE    ? "document-save"
                         : command == ID_FILE_SAVE_AS ? "document-save-as"
                         : command == ID_HELP_MANUAL  ? "help-contents"
                                                      : nullptr;
    if (themed && QIcon::hasThemeIcon(QLatin1String(themed))) return QIcon::fromTheme(QLatin1String(themed));
    const QColor ink = palette.color(QPalette::WindowText);
    QIcon icon;
    icon.addPixmap(Draw(command, 1, ink));
    icon.addPixmap(Draw(command, 2, ink));
    return icon;
}

QIcon ApplicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(20, 20, 20));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(0, size * 0.2, size, size * 0.6), size * 0.08, size * 0.08);
        // A small sign: a 7 x 3 grid of dots, some lit.
        const bool lit[3][7] = {{1, 0, 1, 1, 1, 0, 1}, {1, 0, 1, 0, 1, 1, 1}, {1, 1, 1, 1, 1, 0, 1}};
        const qreal step = size / 8.0, r = step * 0.35;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x) {
                p.setBrush(lit[y][x] ? QColor(0, 255, 0) : QColor(0, 70, 0));
                p.drawEllipse(QPointF(step * (x + 1), size * 0.35 + y * step * 1.05), r, r);
            }
        icon.addPixmap(pixmap);
    }
    return icon;
}
