// lucebox-glyph-check: how whole the characters of a face come out on the sign. For each face and
// pixel height it draws every character of a set as the sign's own text routine does, but into a
// canvas with room around the cell, and counts the characters with lit dots outside their cell
// (dots the sign would lose), and the Latin characters whose parts inside the cell are not the
// parts of the same character drawn large (the dot of an i run into its stem, a stroke broken in
// two). The set: printable ASCII, common punctuation, and the 3,755 characters of GB2312 level 1.
// --help says the options.
#include "core/render/TextRasteriser.h"

#include <QCommandLineParser>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <iconv.h>
#include <vector>

namespace {

// The characters of GB2312 level 1: rows 16 to 55, 94 cells a row, row 55 ending at cell 89.
QStringList gb2312LevelOne()
{
    QStringList characters;
    iconv_t cd = iconv_open("UTF-8", "GB2312");
    if (cd == iconv_t(-1)) return characters;
    for (int row = 0xB0; row <= 0xD7; ++row) {
        const int last = row == 0xD7 ? 0xF9 : 0xFE;
        for (int cell = 0xA1; cell <= last; ++cell) {
            char in[2] = {char(row), char(cell)};
            char out[8] = {};
            char* inPtr = in;
            char* outPtr = out;
            size_t inLeft = 2, outLeft = sizeof out;
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1))
                characters << QString::fromUtf8(out, int(outPtr - out));
        }
    }
    iconv_close(cd);
    return characters;
}

QStringList characterSet()
{
    QStringList set;
    for (char16_t c = 0x21; c < 0x7F; ++c) set << QString(QChar(c));
    for (const char16_t c : u"。，、；：？！“”‘’（）《》【】—…·￥％")
        if (c) set << QString(QChar(c));
    set << gb2312LevelOne();
    return set;
}

// The dots of text drawn uncut, and its cell in them.
struct Drawing {
    QImage dots;
    QRect cell;
    bool lit(int x, int y) const { return qGray(dots.pixel(x, y)) >= 128; }
};

Drawing draw(const QString& text, const QString& face, int height)
{
    int width = 0;
    Drawing d;
    d.dots = drawTextLineUncut(text, {face, 400, height, 0}, &width);
    d.cell = QRect(3 * height, 3 * height, width, height);
    return d;
}

// Prints text as dots with a frame of one dot around its cell: '#' a kept dot, 'x' a lost one.
void show(const QString& text, const QString& face, int height)
{
    const Drawing d = draw(text, face, height);
    QRect shown = d.cell.adjusted(-1, -1, 1, 1);
    for (int y = 0; y < d.dots.height(); ++y)
        for (int x = 0; x < d.dots.width(); ++x)
            if (d.lit(x, y)) shown |= QRect(x, y, 1, 1);
    for (int y = shown.top(); y <= shown.bottom(); ++y) {
        QByteArray line;
        for (int x = shown.left(); x <= shown.right(); ++x) {
            const bool inCell = d.cell.contains(x, y);
            line += d.lit(x, y) ? (inCell ? '#' : 'x') : (inCell ? '.' : ' ');
        }
        std::printf("%s\n", line.constData());
    }
}

// The parts of a shape: groups of lit dots that touch (corners included), each of at least
// minArea dots (a large drawing's ragged edge is no part).
template <typename Lit>
int partsOf(const Lit& lit, int width, int height, int minArea)
{
    std::vector<char> seen(std::size_t(width) * std::size_t(height), 0);
    std::vector<std::pair<int, int>> stack;
    int parts = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (seen[std::size_t(y) * std::size_t(width) + std::size_t(x)] || !lit(x, y)) continue;
            int area = 0;
            stack.push_back({x, y});
            seen[std::size_t(y) * std::size_t(width) + std::size_t(x)] = 1;
            while (!stack.empty()) {
                const auto [cx, cy] = stack.back();
                stack.pop_back();
                ++area;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = cx + dx, ny = cy + dy;
                        if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                        char& s = seen[std::size_t(ny) * std::size_t(width) + std::size_t(nx)];
                        if (s || !lit(nx, ny)) continue;
                        s = 1;
                        stack.push_back({nx, ny});
                    }
            }
            parts += area >= minArea;
        }
    return parts;
}

// Whether a face is drawn from outlines; a bitmap face's own strike is its design.
bool isOutlineFace(const QString& family) { return QFontDatabase::isSmoothlyScalable(family); }

// The parts of a character as its designer drew it: an outline face eight times larger,
// antialiased and unhinted; a bitmap face as its strike for the height has it, uncut.
int designedParts(const QString& character, const QString& face, int height, int width)
{
    const bool outline = isOutlineFace(face.isEmpty() ? defaultSignFace(height) : face);
    const int scale = outline ? 8 : 1;
    QFont font = makeCellFont(face, 400, height);
    if (outline) {
        font.setPointSizeF(font.pointSizeF() * scale);
        font.setStyleStrategy(QFont::PreferAntialias);
        font.setHintingPreference(QFont::PreferNoHinting);
    }
    QImage large((width + 4) * scale, (height + 4) * scale, QImage::Format_Grayscale8);
    large.fill(0);
    {
        QPainter p(&large);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRect(2 * scale, 2 * scale, width * scale, height * scale),
                   Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, character);
    }
    return partsOf([&](int x, int y) { return large.constScanLine(y)[x] >= 128; }, large.width(), large.height(),
                   std::max(scale * scale / 2, 1));
}

struct Count {
    QStringList clipped;  // dots outside the cell
    QStringList split;    // other parts than designed (Latin only)
};

// A character is clipped when a lit dot lies outside its cell. A Latin character is split when
// its dots in the cell make other parts than its design; in an outline face ideographs are left
// out of that count, as at 12 and 16 dots nearly every one loses some stroke of its large
// drawing, while a bitmap face's ideographs must keep the strokes of its own strike.
Count countFaults(const QString& face, int height, const QStringList& set)
{
    Count count;
    const bool outline = isOutlineFace(face.isEmpty() ? defaultSignFace(height) : face);
    for (const QString& character : set) {
        // A row's text shows an ampersand written twice (a single one marks a shortcut).
        const Drawing d = draw(character == u"&" ? QStringLiteral("&&") : character, face, height);
        bool outside = false;
        for (int y = 0; y < d.dots.height() && !outside; ++y)
            for (int x = 0; x < d.dots.width() && !outside; ++x) outside = d.lit(x, y) && !d.cell.contains(x, y);
        if (outside) count.clipped << character;
        if (outline && isWideCharacter(character.toUcs4().value(0))) continue;
        const int own = partsOf([&](int x, int y) { return d.lit(d.cell.left() + x, d.cell.top() + y); },
                                d.cell.width(), d.cell.height(), 1);
        if (own != designedParts(character, face, height, d.cell.width())) count.split << character;
    }
    return count;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption faceOption(QStringLiteral("face"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption heightOption(QStringLiteral("height"), QString(), QStringLiteral("N"));
    const QCommandLineOption listOption(QStringLiteral("list"));
    const QCommandLineOption strictOption(QStringLiteral("strict"));
    const QCommandLineOption showOption(QStringLiteral("show"), QString(), QStringLiteral("TEXT"));
    const QCommandLineOption allowOption(QStringLiteral("allow"), QString(), QStringLiteral("CHARACTERS"));
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({faceOption, heightOption, listOption, strictOption, showOption, allowOption, helpOption});
    static const char kUsage[] =
        "usage: lucebox-glyph-check [--face NAME]... [--height N]... [--list] [--strict] [--show TEXT]\n"
        "How whole the characters of a face come out on the sign: each character of printable ASCII,\n"
        "common punctuation and GB2312 level 1 is drawn as the sign's text routine draws it, and the\n"
        "characters with dots outside their cell (dots the sign would lose) are counted as clipped;\n"
        "the Latin ones whose dots make other parts than the character drawn large (the dot of an i\n"
        "run into its stem, a stroke broken in two) are counted as split.\n"
        "  --face NAME    a face to check (more than once for several); none: the default face and\n"
        "                 the candidates Debian ships\n"
        "  --height N     12 or 16 (more than once for both; none: both)\n"
        "  --list         also print the clipped and the split characters\n"
        "  --strict       end with status 1 when any character is clipped or split\n"
        "  --allow CHARS  with --strict: these characters may be clipped or split (known and accepted)\n"
        "  --show TEXT    print TEXT as dots, the cell framed ('x' a lost dot, '#' a kept one)\n"
        "  -h, --help     this help\n";
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "lucebox-glyph-check: %s\n%s", qPrintable(parser.errorText()), kUsage);
        return 2;
    }
    if (parser.isSet(helpOption)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    QStringList faces = parser.values(faceOption);
    if (faces.isEmpty())
        faces = {QString(),
                 QStringLiteral("WenQuanYi Zen Hei Sharp"),
                 QStringLiteral("WenQuanYi Zen Hei"),
                 QStringLiteral("WenQuanYi Micro Hei"),
                 QStringLiteral("Unifont"),
                 QStringLiteral("DejaVu Sans")};
    QList<int> heights;
    for (const QString& h : parser.values(heightOption)) heights << h.toInt();
    if (heights.isEmpty()) heights = {12, 16};

    if (parser.isSet(showOption)) {
        for (const QString& face : faces)
            for (int h : heights) {
                std::printf("%s at %d dots:\n", qPrintable(face.isEmpty() ? QStringLiteral("(default)") : face), h);
                show(parser.value(showOption), face, h);
            }
        return 0;
    }
    const QStringList set = characterSet();
    if (set.size() < 3755) {
        std::fprintf(stderr, "lucebox-glyph-check: the GB2312 characters could not be listed (iconv)\n");
        return 1;
    }
    std::printf("%-34s %6s %10s %7s %5s\n", "face", "height", "characters", "clipped", "split");
    int faultsInAll = 0;
    const QString allowed = parser.value(allowOption);
    for (const QString& face : faces) {
        for (int h : heights) {
            const Count c = countFaults(face, h, set);
            const QString name =
                face.isEmpty() ? QStringLiteral("(default: %1)").arg(makeCellFont(face, 400, h).family()) : face;
            std::printf("%-34s %6d %10lld %7lld %5lld\n", qPrintable(name), h, static_cast<long long>(set.size()),
                        static_cast<long long>(c.clipped.size()), static_cast<long long>(c.split.size()));
            for (const QString& character : c.clipped + c.split) faultsInAll += allowed.contains(character) ? 0 : 1;
            if (parser.isSet(listOption) && !c.clipped.isEmpty())
                std::printf("  clipped: %s\n", qPrintable(c.clipped.join(QString())));
            if (parser.isSet(listOption) && !c.split.isEmpty())
                std::printf("  split:   %s\n", qPrintable(c.split.join(QString())));
        }
    }
    return parser.isSet(strictOption) && faultsInAll > 0 ? 1 : 0;
}
