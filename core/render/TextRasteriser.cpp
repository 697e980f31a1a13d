#include "core/render/TextRasteriser.h"

#include "core/render/BitmapFaces.h"
#include "core/render/FittingStore.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QRawFont>

#include <optional>
#include <vector>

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

QFont baseFont(const QString& family, int weight, bool italic)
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

// The samples a face's ink is measured on: Latin and Chinese together, and each script alone
// (wide: the ideographs and full-width punctuation that East Asian faces draw in a square), and
// the Latin letters and digits alone.
enum class Sample { All, Narrow, Wide, Letters };

const QString& sampleCandidates(Sample sample)
{
    static const QString narrow = [] {
        QString s;
        for (char16_t c = 0x21; c < 0x7F; ++c) s += QChar(c);
        return s + QStringLiteral("“”");
    }();
    static const QString wide = QStringLiteral("。，（）《》【】光营时间国龍");
    static const QString all = narrow + wide;  // the rows lit do not depend on the order
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    switch (sample) {
    case Sample::Narrow: return narrow;
    case Sample::Wide: return wide;
    case Sample::Letters: return letters;
    case Sample::All: break;
    }
    return all;
}

// The rows a sample (those of its characters the face has) lights when drawn top-aligned in a
// cell of the given height: the first and the last, relative to the cell's top (the first may be
// negative, the last beyond the cell); {0, -1} when nothing is lit.
std::pair<int, int> drawSampleInkRows(const QFont& font, int height, Sample which)
{
    // Only the face's own glyphs: another face standing in for a missing one is not this face's
    // placement (and loading it would slow every start). QFontMetrics::inFont would ask the
    // stand-ins too, and load them; the raw font is the face alone.
    QImage canvas(1, 1, QImage::Format_RGB32);
    const QFontMetrics fm(font, &canvas);
    const QRawFont face = QRawFont::fromFont(font);
    QString sample;
    for (const QChar c : sampleCandidates(which))
        if (face.supportsCharacter(c)) sample += c;
    if (sample.isEmpty()) return {0, -1};
    const int width = fm.horizontalAdvance(sample) + 2 * height;
    canvas = QImage(width, 3 * height, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        QPainter p(&canvas);
        p.setFont(font);
        p.setPen(Qt::white);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.drawText(QRect(height, height, width - 2 * height, height),
                   Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, sample);
    }
    int top = canvas.height(), bottom = -1;
    for (int y = 0; y < canvas.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        for (int x = 0; x < canvas.width(); ++x)
            if (qGray(line[x]) >= 128) {
                top = std::min(top, y - height);
                bottom = std::max(bottom, y - height);
                break;
            }
    }
    return bottom < top ? std::pair{0, -1} : std::pair{top, bottom};
}

// Kept results are the user's own file: only values a fitting can give are taken.
std::optional<std::pair<int, int>> keptInkRows(const std::optional<QString>& kept, int height)
{
    if (!kept) return std::nullopt;
    const QStringList parts = kept->split(u' ');
    bool topOk = false, bottomOk = false;
    const int top = parts.value(0).toInt(&topOk), bottom = parts.value(1).toInt(&bottomOk);
    const bool nothingLit = top == 0 && bottom == -1;
    if (parts.size() != 2 || !topOk || !bottomOk || top < -height || bottom > 2 * height - 1 ||
        (bottom < top && !nothingLit))
        return std::nullopt;
    return std::pair{top, bottom};
}

// A size is that of a whole number of pixels from one to the cell's height.
std::optional<qreal> keptPointSize(const std::optional<QString>& kept, int cellHeight, qreal pointsPerPixel)
{
    if (!kept) return std::nullopt;
    bool ok = false;
    const qreal size = kept->toDouble(&ok);
    const qreal pixels = size / pointsPerPixel;
    if (!ok || !(pixels > 0.99 && pixels < cellHeight + 0.01)) return std::nullopt;
    return size;
}

// The same, drawn once per font, height and sample: sizing a face and placing it ask for the
// same samples.
std::pair<int, int> sampleInkRows(const QFont& font, int height, Sample which = Sample::All)
{
    static QMutex mutex;
    static QHash<QString, std::pair<int, int>> rows;
    const QString key = font.key() + u'/' + QString::number(height) + u'/' + QString::number(int(which));
    {
        QMutexLocker lock(&mutex);
        auto it = rows.constFind(key);
        if (it != rows.constEnd()) return *it;
    }
    FittingStore* store = fittingStore();
    const QString storeKey = QStringLiteral("ink/") + key;
    std::optional<std::pair<int, int>> found = store ? keptInkRows(store->find(storeKey), height) : std::nullopt;
    if (!found) {
        found = drawSampleInkRows(font, height, which);
        if (store) store->add(storeKey, QStringLiteral("%1 %2").arg(found->first).arg(found->second));
    }
    QMutexLocker lock(&mutex);
    rows.insert(key, *found);
    return *found;
}

// The shift, in whole dots, that moves ink on rows top to bottom inside a cell of height as far
// as the room at the other edge allows; 0 for ink that fits.
int shiftInside(std::pair<int, int> ink, int height)
{
    const auto [top, bottom] = ink;
    if (bottom >= top && top < 0 && bottom < height - 1) return std::min(-top, height - 1 - bottom);
    if (bottom > height - 1 && top > 0) return -std::min(bottom - (height - 1), top);
    return 0;
}

// Some faces place their glyphs higher (or lower) in the cell than their own ascent says, so
// that strokes stick out of the cell while rows at the other edge stay empty; bitmap strikes
// tuned for small sizes do this. The face's ink is moved inside the cell by one shift. Where
// Latin and Chinese together need more rows than the cell has, but each script alone would fit
// (WenQuanYi Zen Hei Sharp at 16: ideographs two dots above the cell, Latin descenders on its
// last row), each script gets its own shift.
struct CellShifts {
    int narrow = 0;
    int wide = 0;
    int of(char32_t c) const { return isWideCharacter(c) ? wide : narrow; }
};

bool fitsCell(std::pair<int, int> ink, int height)
{
    return ink.second < ink.first || ink.second - ink.first + 1 <= height;
}

CellShifts cellShifts(const QFont& font, int height)
{
    const auto all = sampleInkRows(font, height);
    const int whole = shiftInside(all, height);
    if (fitsCell(all, height)) return {whole, whole};
    // Where even Latin alone needs more rows than the cell (WenQuanYi Bitmap Song at 12: curved
    // quotes a row above its letters, descenders a row below), the letters and digits are kept
    // whole and the marks above them lose a row.
    const auto narrow = sampleInkRows(font, height, Sample::Narrow);
    const auto latin = fitsCell(narrow, height) ? narrow : sampleInkRows(font, height, Sample::Letters);
    return {shiftInside(latin, height), shiftInside(sampleInkRows(font, height, Sample::Wide), height)};
}

// Qt sizes a font by its em; the sign needs the cell (ascent plus descent) to be the pixel
// height. Sizes are tried from the pixel height down; the largest whose cell fits is kept
// (the font engine works in whole pixels, so some faces end one pixel short of the cell).
// The size is remembered per face, height and device resolution, because every keystroke
// measures every row.
qreal cellPointSize(const FontKey& key, const QPaintDevice* device)
{
    static QMutex mutex;
    static QHash<FontKey, qreal> sizes;
    {
        QMutexLocker lock(&mutex);
        auto it = sizes.constFind(key);
        if (it != sizes.constEnd()) return *it;
    }
    FittingStore* store = fittingStore();
    const QString storeKey = QStringLiteral("size/%1/%2/%3/%4/%5")
                                 .arg(key.family)
                                 .arg(key.weight)
                                 .arg(int(key.italic))
                                 .arg(key.cellHeight)
                                 .arg(key.dpi);
    const qreal pointsPerPixel = 72.0 / key.dpi;
    if (const std::optional<qreal> kept =
            store ? keptPointSize(store->find(storeKey), key.cellHeight, pointsPerPixel) : std::nullopt) {
        QMutexLocker lock(&mutex);
        sizes.insert(key, *kept);
        return *kept;
    }
    auto fontOf = [&](int pixels) {
        QFont f = baseFont(key.family, key.weight, key.italic);
        f.setPointSizeF(pixels * pointsPerPixel);
        return f;
    };
    auto cellFits = [&](const QFont& f) {
        const QFontMetrics fm(f, device);
        return fm.ascent() + fm.descent() <= key.cellHeight;
    };
    auto inkFits = [&](const QFont& f) {
        const auto [top, bottom] = sampleInkRows(f, key.cellHeight);
        return bottom - top + 1 <= key.cellHeight;
    };
    qreal best = pointsPerPixel;
    for (int pixels = key.cellHeight; pixels >= 1; --pixels) {
        const QFont f = fontOf(pixels);
        if (!cellFits(f)) continue;
        best = f.pointSizeF();
        // A face whose strokes reach beyond its own ascent and descent (bitmap strikes tuned
        // for small sizes do) takes the next size down when that one is whole; otherwise it
        // keeps this size, which the shift of drawTextLine places as well as the cell allows.
        if (pixels > 1 && !inkFits(f)) {
            const QFont smaller = fontOf(pixels - 1);
            if (cellFits(smaller) && inkFits(smaller)) best = smaller.pointSizeF();
        }
        break;
    }
    if (store) store->add(storeKey, QString::number(best, 'g', 17));
    QMutexLocker lock(&mutex);
    sizes.insert(key, best);
    return best;
}

// The surface every font is sized for when the caller has none at hand: an image, like the
// canvases the fonts draw into.
const QPaintDevice* referenceDevice()
{
    static const QImage image(1, 1, QImage::Format_RGB32);
    return &image;
}

}  // namespace

QString defaultSignFace(int cellHeight)
{
    static const QString face16 = QFontDatabase::hasFamily(QStringLiteral("Unifont"))
                                      ? QStringLiteral("Unifont")
                                      : QGuiApplication::font().family();
    static const QString face12 = bitmapFaceInstalled(kBitmapSongFamily) ? kBitmapSongFamily
                                  : QFontDatabase::hasFamily(QStringLiteral("WenQuanYi Zen Hei Sharp"))
                                      ? QStringLiteral("WenQuanYi Zen Hei Sharp")
                                      : face16;
    return cellHeight <= 12 ? face12 : face16;
}

QFont makeCellFont(const QString& faceName, int weight, int cellHeight, bool italic, const QPaintDevice* device)
{
    if (!device) device = referenceDevice();
    QString family = faceName.left(31);  // the face field of a font description holds 32 characters
    if (family.isEmpty()) {
        family = defaultSignFace(cellHeight);
        weight = 400;
    }
    registerBitmapFace(family);
    const FontKey key{family, weight, italic, std::max(cellHeight, 1), std::max(device->logicalDpiY(), 1)};
    QFont font = baseFont(family, weight, italic);
    font.setPointSizeF(cellPointSize(key, device));
    return font;
}

void prepareCellFont(const QString& faceName, int weight, int cellHeight, bool italic)
{
    cellShifts(makeCellFont(faceName, weight, cellHeight, italic), std::max(cellHeight, 1));
}

bool isWideCharacter(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

QStringList splitIntoCharacterLines(const QString& text)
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

namespace {

// The column ranges [from, to) of the runs of wide characters in text as one line draws it (a
// single & hidden, && drawn as one &).
std::vector<std::pair<int, int>> wideColumns(const QFontMetrics& fm, const QString& text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    std::vector<std::pair<int, int>> runs;
    qsizetype runStart = -1;
    auto endRun = [&](qsizetype end) {
        runs.push_back({fm.horizontalAdvance(shown.left(runStart)), fm.horizontalAdvance(shown.left(end))});
        runStart = -1;
    };
    for (qsizetype i = 0; i < shown.size();) {
        const bool pair = shown[i].isHighSurrogate() && i + 1 < shown.size() && shown[i + 1].isLowSurrogate();
        const bool wide = isWideCharacter(pair ? QChar::surrogateToUcs4(shown[i], shown[i + 1]) : shown[i].unicode());
        if (wide && runStart < 0) runStart = i;
        if (!wide && runStart >= 0) endRun(i);
        i += pair ? 2 : 1;
    }
    if (runStart >= 0) endRun(shown.size());
    return runs;
}

// The font and the length in columns of text in style, on a surface of the images' resolution.
struct Layout {
    QFont font;
    QStringList lines;  // stacked rotations: a character a line
    int size = 0;       // W for one line, H for the stacked lines
};

constexpr int kMnemonicFlags = Qt::TextShowMnemonic;

bool isStacked(unsigned rotation) { return rotation == 90 || rotation == 270; }

Layout layOut(const QString& text, const TextStyle& style)
{
    Layout l;
    l.font = makeCellFont(style.face, style.weight, style.height);
    if (isStacked(style.rotation)) {
        l.lines = splitIntoCharacterLines(text);
        l.size = int(l.lines.size()) * style.height;  // each character in a cell of the pixel height
    } else {
        l.size = QFontMetrics(l.font, referenceDevice()).size(kMnemonicFlags | Qt::TextSingleLine, text).width();
    }
    return l;
}

// Draws the block upright with its top-left at `at` of surface: the one line of rotations 0 and
// 180, or the stacked lines of 90 and 270 before they are turned. clip cuts a line to its cell;
// showMnemonic makes a single & the underline of the next character (else the & is only hidden).
void drawUpright(QImage& surface, const Layout& l, const QString& text, int height, bool stacked, QPoint at, bool clip,
                 bool showMnemonic)
{
    const int size = l.size;
    const QFontMetrics fm(l.font, &surface);
    QPainter p(&surface);
    p.setFont(l.font);
    p.setPen(Qt::white);
    p.setBackground(Qt::black);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.translate(at);

    const CellShifts shifts = cellShifts(l.font, height);
    if (stacked) {
        // Each character centred in its square, from a whole column: placed between two columns an
        // outline face would draw other dots than it draws upright.
        const QFontMetricsF exact(l.font, &surface);
        for (int i = 0; i < l.lines.size(); ++i) {
            const int shift = l.lines[i].isEmpty() ? shifts.narrow : shifts.of(l.lines[i].toUcs4().value(0));
            const int left = qRound((height - exact.horizontalAdvance(l.lines[i])) / 2);
            p.drawText(QRect(left, i * height + shift, height, height),
                       kMnemonicFlags | Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, l.lines[i]);
        }
        return;
    }
    // A line is cut to its cell by the clip, never to the rectangle it is drawn in: that one is
    // moved by the shift, and would cut a face's last rows where the shift moves them up.
    const QRect box(0, 0, size, height);
    const int mnemonic = showMnemonic ? Qt::TextShowMnemonic : Qt::TextHideMnemonic;
    const int lineFlags = mnemonic | Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;
    if (clip) p.setClipRect(box);
    p.drawText(box.translated(0, shifts.narrow), lineFlags, text);
    if (shifts.wide == shifts.narrow) return;
    // The columns of the wide characters are drawn again with their own shift. An underline (a
    // single & before a wide character) stays where the line's underline is: the line drawn with
    // it, less the line drawn without it, is the underline alone.
    const bool underlines = showMnemonic && text.contains(u'&');
    const int plainFlags = (lineFlags & ~Qt::TextShowMnemonic) | Qt::TextHideMnemonic;
    for (const auto& [from, to] : wideColumns(fm, text)) {
        const QRect columns(from, clip ? 0 : -3 * height, to - from, clip ? height : 7 * height);
        p.setClipRect(clip ? columns & box : columns);
        p.fillRect(columns, Qt::black);
        if (underlines) {
            p.drawText(box.translated(0, shifts.narrow), lineFlags, text);
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.drawText(box.translated(0, shifts.narrow), plainFlags, text);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        p.drawText(box.translated(0, shifts.wide), plainFlags, text);
    }
}

bool isLit(const QImage& image, int x, int y)
{
    return qGray(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]) >= 128;
}

// Some faces put the underline of a single & below their cell (WenQuanYi Zen Hei Sharp at 12
// dots), where the sign has no row for it. Such an underline is moved onto the cell's last row.
// canvas holds the line drawn with its underlines, its cell's top-left at cell.
void keepUnderlineInCell(QImage& canvas, const Layout& l, const QString& text, int height, QPoint cell)
{
    QImage plain(canvas.size(), QImage::Format_RGB32);
    plain.fill(Qt::black);
    drawUpright(plain, l, text, height, false, cell, false, false);
    std::vector<QPoint> underline;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            if (!isLit(canvas, x, y) || isLit(plain, x, y)) continue;
            if (y >= cell.y() && y < cell.y() + height) return;  // the sign shows this one
            underline.push_back({x, y});
        }
    for (const QPoint& dot : underline) canvas.setPixel(dot, qRgb(0, 0, 0));
    for (const QPoint& dot : underline) canvas.setPixel(dot.x(), cell.y() + height - 1, qRgb(255, 255, 255));
}

// Where a dot of the upright block (u, v), whose size is block, lies once the block is turned.
QPoint turnedDot(unsigned rotation, int u, int v, QSize block)
{
    switch (rotation) {
    case 90: return {block.height() - 1 - v, u};
    case 180: return {block.width() - 1 - u, block.height() - 1 - v};
    case 270: return {v, block.width() - 1 - u};
    default: return {u, v};
    }
}

// The dot of the upright block that turnedDot puts at (x, y): its inverse.
QPoint uprightDot(unsigned rotation, int x, int y, QSize block)
{
    switch (rotation) {
    case 90: return {y, block.height() - 1 - x};
    case 180: return {block.width() - 1 - x, block.height() - 1 - y};
    case 270: return {block.width() - 1 - y, x};
    default: return {x, y};
    }
}

// drawTextLine's work, with rotation 0 cut to the cell unless uncut is set.
int drawText(QImage& surface, const QString& text, const TextStyle& style, QPoint at, bool uncut)
{
    const int height = style.height;
    if (text.isEmpty() || height < 1) return 0;
    const Layout l = layOut(text, style);
    const int size = l.size;
    if (size <= 0) return size;
    const bool stacked = isStacked(style.rotation);
    const bool turned = stacked || style.rotation == 180;
    const bool underlines = !stacked && text.contains(u'&');
    if (!turned && !underlines) {
        drawUpright(surface, l, text, height, false, at, !uncut, true);
        return size;
    }
    // Drawn upright with three cells of room on every side, then dot for dot onto the surface,
    // turned: a painter turning the text would draw a face's outlines where the face has dots
    // drawn for this size, and they would not be the upright dots turned.
    const int margin = 3 * height;
    const QSize block = stacked ? QSize(height, size) : QSize(size, height);
    QImage canvas(block.width() + 2 * margin, block.height() + 2 * margin, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    drawUpright(canvas, l, text, height, stacked, QPoint(margin, margin), false, true);
    if (underlines) keepUnderlineInCell(canvas, l, text, height, QPoint(margin, margin));
    // Only the canvas's dots that land on the surface (and, cut, in the cell) are looked at.
    const QRect bounds = surface.rect();
    const QRect target = bounds.translated(-at);
    const QPoint a = uprightDot(style.rotation, target.left(), target.top(), block);
    const QPoint b = uprightDot(style.rotation, target.right(), target.bottom(), block);
    QRect scan(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
               QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
    if (!turned && !uncut) scan &= QRect(QPoint(0, 0), block);
    scan = scan.translated(margin, margin) & canvas.rect();
    const bool direct = surface.format() == QImage::Format_RGB32 || surface.format() == QImage::Format_ARGB32;
    for (int y = scan.top(); y <= scan.bottom(); ++y)
        for (int x = scan.left(); x <= scan.right(); ++x) {
            if (!isLit(canvas, x, y)) continue;
            const QPoint dot = at + turnedDot(style.rotation, x - margin, y - margin, block);
            if (!bounds.contains(dot)) continue;
            if (direct) surface.setPixel(dot, qRgb(255, 255, 255));
            else surface.setPixelColor(dot, Qt::white);
        }
    return size;
}

}  // namespace

int measureTextLine(const QString& text, const TextStyle& style)
{
    if (text.isEmpty() || style.height < 1) return 0;
    return std::max(layOut(text, style).size, 0);
}

int drawTextLine(QImage& surface, const QString& text, const TextStyle& style, QPoint at)
{
    return drawText(surface, text, style, at, false);
}

QImage drawTextLineUncut(const QString& text, const TextStyle& style, int* extent)
{
    TextStyle upright = style;
    upright.rotation = 0;
    const int width = measureTextLine(text, upright);
    if (extent) *extent = width;
    QImage canvas(width + 6 * style.height, 7 * std::max(style.height, 1), QImage::Format_RGB32);
    canvas.fill(Qt::black);
    drawText(canvas, text, upright, QPoint(3 * style.height, 3 * style.height), true);
    return canvas;
}
