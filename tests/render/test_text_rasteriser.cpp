#include "core/render/BitmapFaces.h"
#include "core/render/DotPicture.h"
#include "core/render/TextRasteriser.h"
#include "tests/TestSupport.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

namespace {

const QString kFace = QStringLiteral("DejaVu Sans");

int measure(const QString& text, const QString& face, int weight, int height, unsigned rotation)
{
    return measureTextLine(text, {face, std::uint16_t(weight), height, rotation});
}

QImage draw(const QString& text, const QString& face, int weight, int height, unsigned rotation,
            int* extentOut = nullptr)
{
    const int extent = measure(text, face, weight, height, rotation);
    QImage canvas(std::max(extent, 1), height, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    EXPECT_EQ(drawTextLine(canvas, text, {face, std::uint16_t(weight), height, rotation}), extent);
    if (extentOut) *extentOut = extent;
    return canvas;
}

// Counts lit dots in columns x0 up to but not including x1; a negative x1 means up to the right
// edge.
int litCount(const QImage& image, int x0 = 0, int x1 = -1)
{
    const DotGrid g = dotsFromImage(image, 128);
    int n = 0;
    for (int y = 0; y < g.lines(); ++y)
        for (int x = x0; x < (x1 < 0 ? g.columns() : x1); ++x) n += g.lit(x, y);
    return n;
}

TEST(TextRasteriser, TheCellFitsThePixelHeight)
{
    // DejaVu Sans has whole-pixel cells of 11 and 13 around 12, and exactly 16.
    const struct {
        // At 12 the cell of 11 is taken and not the one of 13, which is as near but would not fit.
        int height, cell;
    } cases[] = {{12, 11}, {16, 16}};
    const QImage device(1, 1, QImage::Format_RGB32);
    for (const auto& c : cases) {
        const QFontMetrics fm(makeCellFont(kFace, 400, c.height, false, &device), &device);
        EXPECT_EQ(fm.ascent() + fm.descent(), c.cell) << c.height;
    }
}

TEST(TextRasteriser, ExtentsAgreeAcrossRotations)
{
    const QString texts[] = {"A", "Lucebox", "Wide WWW iii", QStringLiteral("中文字")};
    for (const QString& face : {kFace, QString()}) {
        for (int h : {12, 16}) {
            for (const QString& t : texts) {
                const int w0 = measure(t, face, 400, h, 0);
                EXPECT_GT(w0, 0);
                EXPECT_EQ(measure(t, face, 400, h, 180), w0) << t.toStdString();
                // Turned by 90 or 270, each character takes a square of the pixel height whatever
                // its own width: the 7 letters of Lucebox at 12 are 84 columns. Each character
                // here is a single QChar, so size() counts them rightly.
                EXPECT_EQ(measure(t, face, 400, h, 90), int(t.size()) * h) << t.toStdString();
                EXPECT_EQ(measure(t, face, 400, h, 270), int(t.size()) * h) << t.toStdString();
            }
        }
    }
}

TEST(TextRasteriser, LineBreaksInStackedLayouts)
{
    // A break between characters takes one line of its own, CR LF counts once, and a break at the
    // end gives two lines: "abc" and a break make 3 + 2 = 5, or 80 columns at height 16. Empty
    // text has no lines.
    const struct {
        const char* text;
        int lines;
    } cases[] = {
        {"ab", 2}, {"a\nb", 3}, {"a\r\nb", 3}, {"a\rb", 3}, {"abc\n", 5}, {"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splitIntoCharacterLines(QString::fromLatin1(c.text)).size(), c.lines) << c.text;
        EXPECT_EQ(measure(QString::fromLatin1(c.text), kFace, 400, 16, 90), 16 * c.lines) << c.text;
    }
    // A surrogate pair is one character.
    EXPECT_EQ(splitIntoCharacterLines(QStringLiteral("\U0001F600x")), (QStringList{QStringLiteral("\U0001F600"), "x"}));
}

// The text drawn literally, without the ampersand convention.
QImage drawLiteral(const QString& text, int width, int height)
{
    QImage canvas(width, height, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter p(&canvas);
    p.setFont(makeCellFont(kFace, 400, height, false, &canvas));
    p.setPen(Qt::white);
    // Without the flag Qt::TextShowMnemonic, Qt draws an ampersand as it stands, which gives a
    // reference to compare the doubled one with.
    p.drawText(QRect(0, 0, width, height), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    return canvas;
}

TEST(TextRasteriser, AmpersandConvention)
{
    const QImage device(1, 1, QImage::Format_RGB32);
    const QFontMetrics fm(makeCellFont(kFace, 400, 16, false, &device), &device);
    // Two ampersands stand for one visible one; a single one takes no width and underlines the
    // character after it.
    EXPECT_EQ(measure("&&", kFace, 400, 16, 0), fm.size(Qt::TextSingleLine, "&").width());
    EXPECT_EQ(measure("a&b", kFace, 400, 16, 0), measure("ab", kFace, 400, 16, 0));
    int extent = 0;
    const QImage doubled = draw("x&&y", kFace, 400, 16, 0, &extent);
    EXPECT_EQ(extent, fm.size(Qt::TextSingleLine, "x&y").width());
    EXPECT_EQ(dotsFromImage(doubled, 128).toText(), dotsFromImage(drawLiteral("x&y", extent, 16), 128).toText());
    // &b underlines b: more dots than plain b.
    EXPECT_GT(litCount(draw("a&b", kFace, 400, 16, 0)), litCount(draw("ab", kFace, 400, 16, 0)));
}

TEST(TextRasteriser, WeightCountsOnlyWithAFace)
{
    EXPECT_GT(litCount(draw("Bold text", kFace, 700, 16, 0)), litCount(draw("Bold text", kFace, 400, 16, 0)));
    // An empty face name selects the default face, and then 700 and 400 must give the same dots.
    EXPECT_EQ(dotsFromImage(draw("Same", QString(), 700, 16, 0), 128).toText(),
              dotsFromImage(draw("Same", QString(), 400, 16, 0), 128).toText());
}

TEST(TextRasteriser, StackedCharactersRunFromTheRightAt90AndFromTheLeftAt270)
{
    int extent = 0;
    // The second character is a space, so the lit half shows where the first one went: columns
    // 16-31 at 90, columns 0-15 at 270.
    const QImage at90 = draw("X ", kFace, 400, 16, 90, &extent);
    ASSERT_EQ(extent, 32);
    EXPECT_EQ(litCount(at90, 0, 16), 0);
    EXPECT_GT(litCount(at90, 16, 32), 0);
    const QImage at270 = draw("X ", kFace, 400, 16, 270);
    EXPECT_GT(litCount(at270, 0, 16), 0);
    EXPECT_EQ(litCount(at270, 16, 32), 0);
}

// The lit dots of a drawing, cut to their bounding box, with the row the box starts on: two
// drawings of one character placed apart in their cells compare equal.
struct Ink {
    QString dots;
    int top = -1;
    bool operator==(const Ink&) const = default;
};

void PrintTo(const Ink& ink, std::ostream* out) { *out << "top " << ink.top << "\n" << ink.dots.toStdString(); }

Ink inkOf(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) >= 128) box |= QRect(x, y, 1, 1);
    if (box.isEmpty()) return {};
    return {dotsFromImage(image.copy(box), 128).toText(), box.top()};
}

// Every face the system offers, the default first (both heights' defaults among them).
QStringList everyFace()
{
    registerBitmapFaces();
    QStringList faces = QFontDatabase::families();
    faces.prepend(QString());
    return faces;
}

TEST(TextRasteriser, EveryFaceTurnsDotForDot)
{
    // 180: the line's upright dots turned half round (the feet of 1 and 2 and the point of
    // "12.80" stay apart). 90 and 270: each character's cell holds its upright dots turned a
    // quarter, in the same rows of the cell it has upright.
    const QString line = QStringLiteral("12.80 &A 中文");
    const QString characters = QStringLiteral("A8中");
    for (const QString& face : everyFace())
        for (int height : {12, 16}) {
            const std::string where =
                (face.isEmpty() ? QStringLiteral("(default)") : face).toStdString() + " at " + std::to_string(height);
            const QImage upright = draw(line, face, 400, height, 0);
            EXPECT_EQ(dotsFromImage(draw(line, face, 400, height, 180), 128).toText(),
                      dotsFromImage(upright.mirrored(true, true), 128).toText())
                << where;
            for (const QChar c : characters) {
                // Upright, the cell's rows uncut at the sides: a turned character keeps the column a
                // glyph reaches left of its start (its square has room), while rows beyond the cell
                // fall beside the turned block.
                const QImage uncut = drawTextLineUncut(QString(c), {face, 400, height, 0}, nullptr);
                const Ink alone = inkOf(uncut.copy(0, 3 * height, uncut.width(), height));
                const QImage at90 = draw(QString(c), face, 400, height, 90);
                const QImage at270 = draw(QString(c), face, 400, height, 270);
                EXPECT_EQ(inkOf(at90.transformed(QTransform().rotate(-90))), alone)
                    << where << " 90 " << QString(c).toStdString();
                EXPECT_EQ(inkOf(at270.transformed(QTransform().rotate(90))), alone)
                    << where << " 270 " << QString(c).toStdString();
            }
        }
}

TEST(TextRasteriser, ASingleAmpersandUnderlinesInsideTheCellInEveryFace)
{
    // WenQuanYi Zen Hei Sharp at 12 puts its underline below the cell: "&A" reached the sign as "A".
    for (const QString& face : everyFace())
        for (int height : {12, 16})
            for (unsigned rotation : {0u, 180u}) {
                const int plain = litCount(draw("A", face, 400, height, rotation));
                EXPECT_GT(litCount(draw("&A", face, 400, height, rotation)), plain)
                    << face.toStdString() << " at " << height << ", " << rotation;
            }
    // Where the face's underline is inside the cell it stays where the face puts it.
    const int width = measure("&A", kFace, 400, 16, 0);
    QImage asQtDrawsIt(width, 16, QImage::Format_RGB32);
    asQtDrawsIt.fill(Qt::black);
    {
        QPainter p(&asQtDrawsIt);
        p.setFont(makeCellFont(kFace, 400, 16, false, &asQtDrawsIt));
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, width, 16), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic,
                   "&A");
    }
    EXPECT_EQ(dotsFromImage(draw("&A", kFace, 400, 16, 0), 128).toText(), dotsFromImage(asQtDrawsIt, 128).toText());
}

TEST(TextRasteriser, NoTextOrNoCellDrawsNothingAndMeasuresNothing)
{
    QImage surface(64, 16, QImage::Format_RGB32);
    surface.fill(qRgb(10, 20, 30));
    const QImage before = surface.copy();
    for (const auto& [text, height] : {std::pair{QString("Hello"), -1}, {QString("Hello"), 0}, {QString(), 16}}) {
        for (unsigned rotation : {0u, 90u, 180u, 270u}) {
            EXPECT_EQ(measureTextLine(text, {kFace, 400, height, rotation}), 0);
            EXPECT_EQ(drawTextLine(surface, text, {kFace, 400, height, rotation}, QPoint(3, 0)), 0);
            EXPECT_EQ(surface, before);
        }
    }
}

TEST(TextRasteriser, RotationZeroIsClippedToItsBlock)
{
    QImage canvas(100, 16, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    const QString text = "fff";
    const int extent = drawTextLine(canvas, text, {kFace, 400, 16, 0}, QPoint(10, 0));
    EXPECT_EQ(litCount(canvas, 0, 10), 0);
    EXPECT_EQ(litCount(canvas, 10 + extent, 100), 0);
    EXPECT_GT(litCount(canvas, 10, 10 + extent), 0);
}

TEST(TextRasteriser, GoldenPictureInDejaVuSans)
{
    for (int h : {12, 16}) {
        const QString goldenPath = QStringLiteral(LUCEBOX_SOURCE_DIR "/tests/render/golden/dejavu_sans_%1.txt").arg(h);
        const QString dots = dotsFromImage(draw("Lucebox 4.0 Ag&&", kFace, 400, h, 0), 128).toText();
        QFile golden(goldenPath);
        // When the variable is set, even to nothing, the golden files are rewritten from the
        // current drawing and nothing is compared. Look at the new dots before keeping them, as a
        // wrong drawing would become the standard.
        if (qEnvironmentVariableIsSet("LUCEBOX_UPDATE_GOLDEN")) {
            ASSERT_TRUE(golden.open(QIODevice::WriteOnly));
            golden.write(dots.toUtf8());
            continue;
        }
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << goldenPath.toStdString();
        EXPECT_EQ(dots, QString::fromUtf8(golden.readAll())) << "\n" << dots.toStdString();
    }
}

// The lit dots of an image that lie outside a rectangle of it.
int litOutside(const QImage& dots, const QRect& inside)
{
    int outside = 0;
    for (int y = 0; y < dots.height(); ++y)
        for (int x = 0; x < dots.width(); ++x)
            if (!inside.contains(x, y) && qGray(dots.pixel(x, y)) >= 128) ++outside;
    return outside;
}

// The lit dots of text drawn uncut that lie outside its cell.
int dotsOutsideTheCell(const QString& text, const QString& face, int height)
{
    int width = 0;
    const QImage dots = drawTextLineUncut(text, {face, 400, height, 0}, &width);
    return litOutside(dots, QRect(3 * height, 3 * height, width, height));
}

TEST(TextRasteriser, AFaceThatSitsTooHighIsMovedIntoTheCell)
{
    // This face's small bitmaps stand a dot above its own ascent; there is room below.
    const QString sharp = QStringLiteral("WenQuanYi Zen Hei Sharp");
    ASSERT_TRUE(QFontDatabase::hasFamily(sharp)) << "fonts-wqy-zenhei (scripts/setup.sh)";
    EXPECT_EQ(dotsOutsideTheCell(QStringLiteral("光营时间 Open"), sharp, 12), 0);
    // A face that fits is left where it was: the top rows of DejaVu Sans's capitals.
    int extent = 0;
    const QImage e = draw("E", kFace, 400, 16, 0, &extent);
    const QFontMetrics fm(makeCellFont(kFace, 400, 16));
    int firstLit = -1;
    for (int y = 0; y < e.height() && firstLit < 0; ++y)
        for (int x = 0; x < e.width(); ++x)
            if (qGray(e.pixel(x, y)) >= 128) {
                firstLit = y;
                break;
            }
    // The baseline lies at the ascent, so a capital's top row is the ascent less the capital
    // height. A face moved without need would start on another row.
    EXPECT_EQ(firstLit, fm.ascent() - fm.capHeight());
}

// Dots a drawing at rotation 90, 180 or 270 puts outside its block: the text drawn into a
// surface with room of a block on every side.
int dotsOutsideTheBlock(const QString& text, const QString& face, int height, unsigned rotation)
{
    const TextStyle style{face, 400, height, rotation};
    const QRect block(height, height, measureTextLine(text, style), height);
    QImage surface(block.width() + 2 * height, block.height() + 2 * height, QImage::Format_RGB32);
    surface.fill(Qt::black);
    drawTextLine(surface, text, style, QPoint(height, height));
    return litOutside(surface, block);
}

TEST(TextRasteriser, ChineseAndLatinThatNeedDifferentMovesEachGetTheirOwn)
{
    // WenQuanYi Zen Hei Sharp at 16: its ideographs stand two dots above the cell while its Latin
    // descenders use the last row. Both are whole, side by side and at every rotation.
    const QString sharp = QStringLiteral("WenQuanYi Zen Hei Sharp");
    ASSERT_TRUE(QFontDatabase::hasFamily(sharp)) << "fonts-wqy-zenhei (scripts/setup.sh)";
    const QString text = QStringLiteral("营业gy时间（Aq）&&");
    // Rotation 0 is checked on the uncut drawing because drawTextLine clips it to its block, which
    // would hide the very dots looked for here.
    EXPECT_EQ(dotsOutsideTheCell(text, sharp, 16), 0);
    for (const unsigned rotation : {90u, 180u, 270u})
        EXPECT_EQ(dotsOutsideTheBlock(text, sharp, 16, rotation), 0) << rotation;
    // A hidden & does not move the columns of the wide characters that follow it, and the
    // underline it asks for under a wide character stays on the line's underline row.
    EXPECT_EQ(dotsOutsideTheCell(QStringLiteral("&g营&&业"), sharp, 16), 0);
    int extent = 0;
    // The two texts differ only in the hidden ampersand, so row 15, the last of the 16, may differ
    // only by the underline.
    const QImage underlined = draw("g&营", sharp, 400, 16, 0, &extent);
    const QImage plain = draw("g营", sharp, 400, 16, 0, &extent);
    int underline = 0;
    for (int x = 0; x < underlined.width(); ++x) {
        const bool under = qGray(underlined.pixel(x, 15)) >= 128, lit = qGray(plain.pixel(x, 15)) >= 128;
        // Each dot the plain text has in this row must remain; a missing one would mean that the
        // ampersand had moved or cut a glyph.
        EXPECT_TRUE(under || !lit) << x;
        underline += under && !lit;
    }
    EXPECT_GE(underline, 12);  // under most of the ideograph's 16 columns
    // The wide ones include a full-width bracket and an ideograph beyond the first 65536 code
    // points; an accented letter and a curly quote count as narrow.
    EXPECT_TRUE(isWideCharacter(U'营') && isWideCharacter(U'（') && isWideCharacter(U'\U00020000'));
    EXPECT_FALSE(isWideCharacter(U'g') || isWideCharacter(U'é') || isWideCharacter(U'“'));
}

TEST(TextRasteriser, TheDefaultFaceDrawsChineseAndLatinWhole)
{
    EXPECT_EQ(defaultSignFace(16), "Unifont") << "fonts-unifont (scripts/setup.sh)";
    EXPECT_EQ(defaultSignFace(12), "WenQuanYi Bitmap Song") << "xfonts-wqy (scripts/setup.sh)";
    for (int height : {12, 16})
        EXPECT_EQ(dotsOutsideTheCell(QStringLiteral("欢迎光临 营业时间 周一至周五 Open 9:00"), QString(), height), 0)
            << height;
}

}  // namespace

namespace {

// Dots that differ between two drawings of one height, the narrower padded with dark columns.
int dotsApart(const QImage& a, const QImage& b)
{
    int apart = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < std::max(a.width(), b.width()); ++x) {
            // The width is tested before the pixel is read, so columns past the narrower image
            // count as dark and are not read out of range.
            const bool litA = x < a.width() && qGray(a.pixel(x, y)) >= 128;
            const bool litB = x < b.width() && qGray(b.pixel(x, y)) >= 128;
            apart += litA != litB;
        }
    return apart;
}

TEST(TextRasteriser, TheDefaultFaceKeepsLookAlikeCharactersApartAtBothHeights)
{
    // "¥ 12.80" must not read "12.B0": each pair differs by three dots at least (Unifont
    // reduced to 12 lines draws 8 and B one dot apart).
    const QStringList lookAlikes = {"0", "O", "8", "B", "1", "l", "I"};
    for (int height : {12, 16}) {
        QList<QImage> drawn;
        for (const QString& c : lookAlikes) {
            int extent = 0;
            drawn << draw(c, QString(), 400, height, 0, &extent).copy(0, 0, extent, height);
        }
        // Starting b after a compares each pair once: 7 characters make 21 pairs at each height.
        for (int a = 0; a < drawn.size(); ++a)
            for (int b = a + 1; b < drawn.size(); ++b)
                EXPECT_GE(dotsApart(drawn[a], drawn[b]), 3)
                    << height << ": " << lookAlikes[a].toStdString() << " and " << lookAlikes[b].toStdString();
    }
}

}  // namespace
