#include "encode/TextRasteriser.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QPainter>

namespace {

struct FontKey {
    QString family;
    int weight;
    bool italic;
    int cellHeight;
    int dpi;
    bool operator==(const FontKey&) const = default;
};

size_t qHash(const FontKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.family, k.weight, k.italic, k.cellHeight, k.dpi);
}

QFont BaseFont(const QString& family, int weight, bool italic)
{
    QFont font(family);
    font.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    font.setItalic(italic);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setKerning(false);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// Qt sizes a font by its em; the sign needs the cell (ascent plus descent) to be the pixel
// height. Sizes are tried from the pixel height down; the largest whose cell fits is kept
// (the font engine works in whole pixels, so some faces end one pixel short of the cell).
// The size is remembered per face, height and device resolution, because every keystroke
// measures every row.
qreal CellPointSize(const FontKey& key, const QPaintDevice* device)
{
    static QMutex mutex;
    static QHash<FontKey, qreal> sizes;
    {
        QMutexLocker lock(&mutex);
        auto it = sizes.constFind(key);
        if (it != sizes.constEnd()) return *it;
    }
    const qreal pointsPerPixel = 72.0 / key.dpi;
    qreal best = pointsPerPixel;
    for (int pixels = key.cellHeight; pixels >= 1; --pixels) {
        QFont f = BaseFont(key.family, key.weight, key.italic);
        f.setPointSizeF(pixels * pointsPerPixel);
        const QFontMetrics fm(f, device);
        if (fm.ascent() + fm.descent() <= key.cellHeight) {
            best = f.pointSizeF();
            break;
        }
    }
    QMutexLocker lock(&mutex);
    sizes.insert(key, best);
    return best;
}

// The surface every font is sized for when the caller has none at hand: an image, like the
// canvases the fonts draw into.
const QPaintDevice* ReferenceDevice()
{
    static const QImage image(1, 1, QImage::Format_RGB32);
    return &image;
}

}  // namespace

QFont MakeCellFont(const QString& faceName, int weight, int cellHeight, bool italic, const QPaintDevice* device)
{
    if (!device) device = ReferenceDevice();
    QString family = faceName.left(31);  // the face field of a font description holds 32 characters
    if (family.isEmpty()) {
        family = QGuiApplication::font().family();
        weight = 400;
    }
    const FontKey key{family, weight, italic, std::max(cellHeight, 1), std::max(device->logicalDpiY(), 1)};
    QFont font = BaseFont(family, weight, italic);
    font.setPointSizeF(CellPointSize(key, device));
    return font;
}

QStringList SplitIntoCharacterLines(const QString& text)
{
    if (text.isEmpty()) return {};
    // Put a line feed after every character but the last, unless the character is itself a
    // CR or LF. A surrogate pair is one character.
    QString rewritten;
    rewritten.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        rewritten += c;
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) rewritten += text[++i];
        if (i + 1 < text.size() && c != u'\r' && c != u'\n') rewritten += u'\n';
    }
    // Break lines at CR LF, CR and LF.
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < rewritten.size(); ++i) {
        const QChar c = rewritten[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < rewritten.size() && rewritten[i + 1] == u'\n') ++i;
            lines << current;
            current.clear();
        } else {
            current += c;
        }
    }
    lines << current;
    return lines;
}

int DrawTextLine(QImage* surface, const QString* text, const QString& faceName, std::uint16_t weight, int height,
                 unsigned rotation, int x, int y, int* extent, bool measureOnly)
{
    if (!surface || !text || height == -1) return 0;

    const QFont font = MakeCellFont(faceName, weight, height, false, surface);
    const QFontMetrics fm(font, surface);
    const int flags = Qt::TextShowMnemonic;
    const bool stacked = rotation == 90 || rotation == 270;

    QStringList lines;
    int size;  // W for one line, H for the stacked lines
    if (stacked) {
        lines = SplitIntoCharacterLines(*text);
        size = int(lines.size()) * height;  // each character in a cell of the pixel height
    } else {
        size = fm.size(flags | Qt::TextSingleLine, *text).width();
    }
    if (extent) *extent = size;
    if (measureOnly || size <= 0) return 1;

    QPainter p(surface);
    p.setFont(font);
    p.setPen(Qt::white);
    p.setBackground(Qt::black);
    p.setRenderHint(QPainter::TextAntialiasing, false);

    // The rotation first, then the translation that puts the block's top-left at (x, y).
    QTransform t;
    switch (rotation) {
    case 90: t = QTransform(0, 1, -1, 0, x + size, y); break;
    case 180: t = QTransform(-1, 0, 0, -1, x + size, y + height); break;
    case 270: t = QTransform(0, -1, 1, 0, x, y + height); break;
    default: t = QTransform(1, 0, 0, 1, x, y); break;
    }
    p.setTransform(t);

    if (stacked) {
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(QRect(0, i * height, height, height), flags | Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip,
                       lines[i]);
    } else {
        const QRect box(0, 0, size, height);
        const bool clip = rotation != 180;
        if (clip) p.setClipRect(box);
        p.drawText(box, flags | Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignTop | (clip ? 0 : Qt::TextDontClip),
                   *text);
    }
    return 1;
}
