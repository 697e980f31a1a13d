/*
 * Stacks labelled pictures in two passes: the first adds up the sheet's size, which must be known
 * before painting, and the second draws each label and picture.
 */
#include "docs/tools/DotSheet.h"

#include <QPainter>

QImage composeDotSheet(const QList<QPair<QString, QImage>>& panels)
{
    const int labelHeight = 22, margin = 10;
    int height = margin, width = 0;
    for (const auto& panel : panels) {
        // Must match the steps of y below: two panels 48 high need 10 + 2 * (22 + 48 + 10) = 170
        // pixels.
        height += labelHeight + panel.second.height() + margin;
        width = std::max(width, int(panel.second.width()));
    }
    QImage sheet(width + 2 * margin, height, QImage::Format_RGB32);
    sheet.fill(qRgb(250, 250, 250));
    QPainter p(&sheet);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    int y = margin;
    for (const auto& panel : panels) {
        p.setPen(Qt::black);
        p.drawText(QRect(margin, y, sheet.width() - 2 * margin, labelHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   panel.first);
        y += labelHeight;
        p.drawImage(margin, y, panel.second);
        y += panel.second.height() + margin;
    }
    return sheet;
}
