#include "desktop/ToolbarIcons.h"

#include "desktop/CommandIds.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

namespace {

// Draws one icon on a 16 x 15 canvas scaled by `scale`, its lines in ink.
QPixmap draw(int command, int scale, const QColor& ink)
{
    QPixmap pixmap(16 * scale, 15 * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, scale > 1);
    const QPen pen(ink, 1.0);
    p.setPen(pen);
    switch (command) {
    case kFileOpen: {  // a folder
        p.setBrush(QColor(240, 200, 90));
        p.drawRect(QRectF(1.5, 4.5, 13, 9));
        p.drawRect(QRectF(1.5, 2.5, 5, 2));
        break;
    }
    case kFileSave:
    case kFileSaveAs: {  // a diskette; Save As adds a pencil
        p.setBrush(QColor(70, 110, 190));
        p.drawRect(QRectF(1.5, 1.5, 12, 12));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 6, 4));
        p.drawRect(QRectF(3.5, 8.5, 8, 5));
        if (command == kFileSaveAs) {
            p.setPen(QPen(QColor(200, 60, 40), 2.0));
            p.drawLine(QPointF(9, 13), QPointF(15, 7));
        }
        break;
    }
    case kRotate0:
    case kRotate90:
    case kRotate180:
    case kRotate270: {  // the letter A as a rotation turns it, over a dot matrix hint
        p.setPen(QPen(QColor(0, 140, 0), 1.0));
        for (int x = 1; x < 16; x += 3) p.drawPoint(QPointF(x + 0.5, 14.5));
        p.translate(8, 7);
        p.rotate((command - kRotate0) * 90);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setBold(true);
        f.setPixelSize(12);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRectF(-7, -7, 14, 13), Qt::AlignCenter, QStringLiteral("A"));
        break;
    }
    case kFileFleet: {  // the fleet: three small signs, each lit
        for (int k = 0; k < 3; ++k) {
            const qreal y = 1.5 + 4.5 * k;
            p.setBrush(QColor(20, 20, 20));
            p.drawRect(QRectF(1.5 + (k % 2) * 2, y, 11, 3.5));
            p.setPen(QPen(QColor(0, 200, 0), 1.0));
            for (int x = 0; x < 4; ++x) p.drawPoint(QPointF(3.5 + (k % 2) * 2 + 2 * x, y + 1.75));
            p.setPen(pen);
        }
        break;
    }
    case kHelpManual: {  // help: a question mark in a circle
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

namespace {

// An icon that is worked out when it is first drawn: the desktop theme's picture where the theme
// has one, else the program's own in the palette's text colour. Looking through an icon theme
// takes a while the window's start need not wait for.
class ToolbarIconEngine : public QIconEngine {
public:
    ToolbarIconEngine(int command, const QColor& ink) : m_command(command), m_ink(ink) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        resolved().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return resolved().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return resolved().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return resolved().actualSize(size, mode, state);
    }
    QIconEngine* clone() const override { return new ToolbarIconEngine(m_command, m_ink); }

private:
    const QIcon& resolved()
    {
        if (!m_icon.isNull()) return m_icon;
        const char* themed = m_command == kFileOpen     ? "document-open"
                             : m_command == kFileSave   ? "document-save"
                             : m_command == kFileSaveAs ? "document-save-as"
                             : m_command == kHelpManual ? "help-contents"
                                                        : nullptr;
        if (themed && QIcon::hasThemeIcon(QLatin1String(themed))) {
            m_icon = QIcon::fromTheme(QLatin1String(themed));
        } else {
            m_icon.addPixmap(draw(m_command, 1, m_ink));
            m_icon.addPixmap(draw(m_command, 2, m_ink));
        }
        return m_icon;
    }

    int m_command;
    QColor m_ink;
    QIcon m_icon;
};

}  // namespace

QIcon toolbarIcon(int command, const QPalette& palette)
{
    return QIcon(new ToolbarIconEngine(command, palette.color(QPalette::WindowText)));
}

QIcon applicationIcon()
{
    QIcon icon;
    // The sizes window managers ask of a window (the desktop entry has its own, larger picture).
    for (int size : {16, 32, 48}) {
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
