/*
 * Paints the double chevrons of extension buttons in memory and passes every other standard icon
 * on to the base style. The override chooses the direction and the text colour, and the helper
 * draws the icon anew at each call, so it follows the palette it is given.
 */
#include "desktop/ProgramStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QStyleOption>
#include <QWidget>

namespace {

// A double chevron pointing right (horizontal bar) or down (vertical), in the text colour.
QIcon extensionArrows(bool horizontal, const QColor& colour)
{
    QIcon icon;
    for (const int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour, size / 8.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const qreal s = size;
        // At size 16 the first chevron spans x 4 to 7.2, the second 8.8 to 12.
        for (const qreal offset : {0.0, 0.3}) {
            QPainterPath chevron;
            chevron.moveTo(s * (0.25 + offset), s * 0.25);
            chevron.lineTo(s * (0.45 + offset), s * 0.5);
            chevron.lineTo(s * (0.25 + offset), s * 0.75);
            // The matrix swaps x and y, which turns right into down.
            p.drawPath(horizontal ? chevron : QTransform(0, 1, 1, 0, 0, 0).map(chevron));
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QIcon ProgramStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton) {
        // Either pointer may be null.
        const QPalette palette = option ? option->palette : widget ? widget->palette() : QPalette();
        return extensionArrows(icon == SP_ToolBarHorizontalExtensionButton, palette.color(QPalette::ButtonText));
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}
