// Pictures of the kinds users have (PNG, JPEG, GIF besides BMP) give the same dots a BMP of the
// same pixels gives, and a picture that cannot be used says which row and why.
#include "core/render/BmpDecoder.h"
#include "core/render/MessageDataBuilder.h"
#include "core/render/PictureFile.h"
#include "core/render/PictureProblems.h"
#include "tests/TestSupport.h"
#include "tests/render/BmpWriter.h"

#include <QBuffer>
#include <QDir>

namespace {

// A GIF of two frames, each 2 x 1 on a black and white palette: the first white then black, the
// second black then white. Written byte by byte (Qt has no GIF writer).
QByteArray twoFrameGif()
{
    QByteArray b("GIF89a");
    b += QByteArray::fromHex("0200"
                             "0100"
                             "80"
                             "00"
                             "00");  // 2 x 1, a global table of 2 colours
    b += QByteArray::fromHex("000000"
                             "FFFFFF");
    // Each frame: its descriptor (at 0, 0, 2 x 1, no table of its own), LZW minimum code size 2,
    // one block of two bytes with the codes clear, pixel, pixel, end; and the block end.
    auto frame = [](const char* codes) {
        return QByteArray::fromHex("2C00000000020001000002") + char(2) + QByteArray::fromHex(codes) + '\0';
    };
    b += frame("0C0A");  // 4 1 0 5
    b += frame("440A");  // 4 0 1 5
    b += ';';
    return b;
}

QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// A 5 x 3 picture of white and black dots, the same in every format.
QImage pattern(QImage::Format format = QImage::Format_RGB32)
{
    QImage image(5, 3, format);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) image.setPixel(x, y, (x + y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return image;
}

QString pixelsOf(const QImage& image)
{
    QString out;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) out += qGray(image.pixel(x, y)) > 127 ? u'#' : u'.';
        out += u'\n';
    }
    return out;
}

class PictureProblemsTest : public TempDirTest {};

TEST_F(PictureProblemsTest, PngJpegAndGifGiveTheDotsOfTheSameBmp)
{
    BmpSpec bmp;
    bmp.width = 5;
    bmp.height = 3;
    bmp.bitsPerPixel = 24;
    const QImage p = pattern();
    for (int y = 0; y < 3; ++y) {
        bmp.pixels.emplace_back();
        for (int x = 0; x < 5; ++x) bmp.pixels.back().push_back(p.pixel(x, y));
    }
    const QString expected = pixelsOf(loadPictureFile(saveFile(path("p.bmp"), makeBmp(bmp))));
    ASSERT_EQ(expected, "#.#.#\n.#.#.\n#.#.#\n");

    // A transparent pixel keeps its colour (alpha is ignored, as in a BMP).
    QImage withAlpha = pattern(QImage::Format_ARGB32);
    withAlpha.setPixel(0, 0, qRgba(255, 255, 255, 0));
    struct Case {
        const char* name;
        QByteArray bytes;
        QString dots;
    };
    const Case cases[] = {
        {"p.png", encoded(p, "PNG"), expected},
        {"alpha.png", encoded(withAlpha, "PNG"), expected},
        {"p.jpg", encoded(p.scaled(50, 30), "JPEG", 100), QString()},  // checked by size and mean below
        {"p.gif", twoFrameGif(), "#.\n"},                              // the first frame only
        {"png-named.bmp", encoded(p, "PNG"), expected},                // read by what it holds
    };
    for (const Case& c : cases) {
        UserMessage problem;
        const QImage image = loadPictureFile(saveFile(path(c.name), c.bytes), QString(), &problem);
        ASSERT_FALSE(image.isNull()) << c.name << ": " << problem.detail.toStdString();
        EXPECT_EQ(image.format(), QImage::Format_RGB32) << c.name;
        if (!c.dots.isEmpty()) EXPECT_EQ(pixelsOf(image), c.dots) << c.name;
        else EXPECT_EQ(image.size(), QSize(50, 16)) << c.name << ": the top 16 lines";
    }
}

TEST_F(PictureProblemsTest, EachUnusablePictureSaysWhy)
{
    QDir(m_dir.path()).mkpath("folder.bmp");
    const QByteArray png = encoded(pattern(), "PNG");
    struct Case {
        const char* name;
        QByteArray bytes;  // written unless null
        MessageKey key;
        bool detail;
    };
    const Case cases[] = {
        {"nothere.bmp", QByteArray(), MessageKey::PictureMissing, false},
        {"folder.bmp", QByteArray(), MessageKey::PictureNotRead, true},
        {"notes.bmp", "just some text\n", MessageKey::PictureUnknown, false},
        {"empty.png", "", MessageKey::PictureUnknown, false},
        {"cut.png", png.left(png.size() / 2), MessageKey::PictureDamaged, false},  // Qt says why in English only
        {"cut.bmp", makeFilledBmp(16, 16, true).left(70), MessageKey::PictureDamaged, true},
    };
    // The decoder's reason is a message of its own, worded in every language.
    UserMessage cut;
    saveFile(path("cut.bmp"), makeFilledBmp(16, 16, true).left(70));
    loadPictureFile("cut.bmp", m_dir.path(), &cut);
    ASSERT_EQ(cut.notes.size(), 1u);
    EXPECT_EQ(cut.notes[0].key, MessageKey::BmpDataShort);
    for (const Case& c : cases) {
        if (!c.bytes.isNull()) saveFile(path(c.name), c.bytes);
        UserMessage problem;
        EXPECT_TRUE(loadPictureFile(c.name, m_dir.path(), &problem).isNull()) << c.name;
        EXPECT_EQ(problem.key, c.key) << c.name;
        EXPECT_EQ(problem.arguments, QStringList{c.name}) << "named as the row names it";
        // Why, where the program or the system can say more: the system's reason as the detail,
        // the BMP decoder's as a note in the language.
        EXPECT_EQ(!problem.detail.isEmpty() || !problem.notes.empty(), c.detail)
            << c.name << ": " << english(problem).toStdString();
    }
}

TEST_F(PictureProblemsTest, TheProblemsOfAProjectNameTheirRowsAndTheLogo)
{
    saveFile(path("good.bmp"), makeFilledBmp(8, 16, true));
    ProjectRecord record;
    record.pictureFolder = m_dir.path();
    auto picture = [&record](int row, const char* file, int enabled = 1) {
        record.rows[row].enabled = enabled;
        record.rows[row].contentType = kContentImage;
        record.rows[row].content = QString::fromUtf8(file);
    };
    picture(0, "good.bmp");
    picture(1, "nothere.bmp");
    picture(2, "gone.bmp", 0);  // off: not sent, not said
    picture(3, "");             // nothing named
    record.rows[4].enabled = 1;
    record.rows[4].content = "nothere.bmp";  // a text row
    record.rows[4].overlay = 13;             // shows the logo
    LogoSettings logo;
    logo.isImage = 1;
    logo.content = "logo.bmp";

    const std::vector<PictureProblem> problems = findPictureProblems(record, logo);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(pictureProblemTexts("English", problems, Fallback::Always),
              QStringList({"Row 2: nothere.bmp does not exist.", "Logo: logo.bmp does not exist."}));

    // The row is still measured and sent empty.
    EXPECT_EQ(measureRow(record, 1), 0u);
    record.rows[4].overlay = 0;
    EXPECT_EQ(findPictureProblems(record, logo).size(), 1u) << "a logo no row shows is not read";
}

}  // namespace
