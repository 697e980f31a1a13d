// Pictures of every kind the tools write, built byte by byte: each gives exactly the dots an
// image viewer shows, or counts as unreadable; nothing comes from memory the decoder never wrote.
#include "core/project/ProjectFile.h"
#include "core/render/BmpDecoder.h"
#include "core/render/MessageDataBuilder.h"
#include "core/render/PictureFile.h"
#include "tests/CliRunner.h"
#include "tests/TestSupport.h"
#include "tests/render/BmpWriter.h"

#include <QProcess>

#include <sys/stat.h>

namespace {

void put16(QByteArray& b, unsigned v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

void put32(QByteArray& b, quint32 v)
{
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

// A BMP with a 40-byte header: the given compression, palette (4 bytes an entry), masks (for
// BITFIELDS) and pixel bytes as they stand in the file.
QByteArray infoBmp(int width, int height, int bpp, int compression, const QList<QRgb>& palette,
                   const QList<quint32>& masks, const QByteArray& pixels)
{
    const int offset = 14 + 40 + int(masks.size()) * 4 + int(palette.size()) * 4;
    QByteArray b("BM");
    put32(b, quint32(offset + pixels.size()));
    put32(b, 0);
    put32(b, quint32(offset));
    put32(b, 40);
    put32(b, quint32(width));
    put32(b, quint32(height));
    put16(b, 1);
    put16(b, unsigned(bpp));
    put32(b, quint32(compression));
    put32(b, quint32(pixels.size()));
    put32(b, 2835);
    put32(b, 2835);
    put32(b, quint32(palette.size()));
    put32(b, 0);
    for (quint32 m : masks) put32(b, m);
    for (QRgb c : palette) {
        b.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
    }
    return b + pixels;
}

// A picture's pixels as text, one character a pixel: '#' white, '.' black, 'r' red, '?' other.
QString pixelsOf(const QImage& image)
{
    QString out;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y) | 0xFF000000u;
            out += c == qRgb(255, 255, 255) ? u'#' : c == qRgb(0, 0, 0) ? u'.' : c == qRgb(255, 0, 0) ? u'r' : u'?';
        }
        out += u'\n';
    }
    return out;
}

class BitmapFileTest : public TempDirTest {
protected:
    QImage load(const QByteArray& bytes) { return loadPictureFile(saveFile(path("p.bmp"), bytes)); }
};

TEST_F(BitmapFileTest, AFileCutShortInsideItsPixelsIsUnreadable)
{
    for (int bpp : {1, 8}) {
        BmpSpec s;
        s.width = 16;
        s.height = 16;
        s.bitsPerPixel = bpp;
        s.palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
        s.pixels.assign(16, std::vector<unsigned>(16, 1u));
        const QByteArray whole = makeBmp(s);
        ASSERT_FALSE(load(whole).isNull()) << bpp;
        const QByteArray cut = whole.left(whole.size() - 1);
        EXPECT_TRUE(load(cut).isNull()) << bpp << " bits, one byte short";
        EXPECT_EQ(decodeBmp(cut).error.key, MessageKey::BmpDataShort);
        // As a row it counts as empty.
        ProjectRecord record;
        record.rows[0].enabled = 1;
        record.rows[0].contentType = kContentImage;
        record.rows[0].content = saveFile(path("cut.bmp"), cut);
        EXPECT_EQ(measureRow(record, 0), 0u);
    }
}

TEST_F(BitmapFileTest, Rle8GivesItsPixelsAndSkippedOnesTakeColourZero)
{
    // 6 x 3, bottom-up: line 2 (stored first) "##rr##"; line 1: a delta skips two pixels, then
    // "##" and the line ends early; line 0: four pixels given one by one, then the end mark.
    const QList<QRgb> palette = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0)};
    const QByteArray rle = hex("02 01 02 02 02 01 00 00"    // line 2
                               "00 02 02 00 02 01 00 00"    // line 1: delta (2, 0), then 2 white
                               "00 04 01 02 01 02 00 01");  // line 0: absolute run of 4, end
    const QImage image = load(infoBmp(6, 3, 8, 1, palette, {}, rle));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(pixelsOf(image), "#r#r..\n..##..\n##rr##\n");
}

TEST_F(BitmapFileTest, RleRunsPastTheWidthAreCutAtIt)
{
    // A 5-wide picture whose runs go on into the padding to an even width, as ImageMagick writes
    // odd widths: an encoded run of 6, and an absolute run of 6, each cut at 5.
    const QList<QRgb> palette = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0)};
    const QByteArray rle = hex("06 01 00 00"                      // line 1: six white
                               "00 06 02 01 02 01 02 01 00 01");  // line 0: r#r#r and one more
    const QImage image = load(infoBmp(5, 2, 8, 1, palette, {}, rle));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(pixelsOf(image), "r#r#r\n#####\n");
}

TEST_F(BitmapFileTest, BrokenRleIsUnreadable)
{
    const QList<QRgb> palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"no end mark", hex("06 01 00 00 06 01")},
        {"cut inside an absolute run", hex("00 06 01 01")},
        {"a delta out of the picture", hex("00 02 00 09 00 01")},
        {"a run past the last line", hex("00 00 00 00 00 00 06 01 00 01")},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(load(infoBmp(6, 3, 8, 1, palette, {}, c.data)).isNull()) << c.name;
    }
}

TEST_F(BitmapFileTest, BitfieldsWiderThanEightBitsKeepTheirColours)
{
    // 32 bits, 10-10-10-2: white, red, black, grey; then 11-11-10 in the same four colours.
    const struct {
        QList<quint32> masks;
        QList<quint32> pixels;
    } cases[] = {
        {{0x3FF00000, 0x000FFC00, 0x000003FF}, {0x3FFFFFFF, 0x3FF00000, 0xC0000000, 0x20080200}},
        {{0xFFE00000, 0x001FFC00, 0x000003FF}, {0xFFFFFFFF, 0xFFE00000, 0x00000000, 0x80100200}},
    };
    for (const auto& c : cases) {
        QByteArray pixels;
        for (quint32 p : c.pixels) put32(pixels, p);
        const QImage image = load(infoBmp(4, 1, 32, 3, {}, c.masks, pixels));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(pixelsOf(image.copy(0, 0, 3, 1)), "#r.\n");
        EXPECT_EQ(qRed(image.pixel(3, 0)), 128);
        EXPECT_EQ(qGreen(image.pixel(3, 0)), 128);
        EXPECT_EQ(qBlue(image.pixel(3, 0)), 128);
    }
    // A 16-bit 5-6-5 file.
    QByteArray pixels;
    put16(pixels, 0xFFFF);
    put16(pixels, 0xF800);
    const QImage rgb565 = load(infoBmp(2, 1, 16, 3, {}, {0xF800, 0x07E0, 0x001F}, pixels));
    EXPECT_EQ(pixelsOf(rgb565), "#r\n");
}

TEST_F(BitmapFileTest, AnOs2FileWithAShortPaletteIsNotShifted)
{
    // A 12-byte core header, 8 bits, a palette of two 3-byte entries: the pixels follow at once.
    QByteArray b("BM");
    const int width = 10, height = 2, stride = 12;
    const int offset = 14 + 12 + 2 * 3;
    put32(b, quint32(offset + stride * height));
    put32(b, 0);
    put32(b, quint32(offset));
    put32(b, 12);
    put16(b, width);
    put16(b, height);
    put16(b, 1);
    put16(b, 8);
    b += hex("000000 FFFFFF");
    b += hex("01 00 01 00 01 00 01 00 01 00 0000");  // the bottom line
    b += hex("01 01 00 00 00 00 00 00 00 01 0000");  // the top line
    const QImage image = load(b);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(pixelsOf(image), "##.......#\n#.#.#.#.#.\n");
}

TEST_F(BitmapFileTest, DeclaredSizesAreCheckedBeforeAnythingIsDone)
{
    // A 64-byte file that claims 2040 x 16000 pixels, and an RLE file that claims millions of
    // lines: refused at once, without allocating for them.
    QByteArray huge = infoBmp(2040, 16000, 24, 0, {}, {}, QByteArray(10, '\0'));
    EXPECT_TRUE(load(huge).isNull());
    QByteArray tall = infoBmp(8, 3801104, 8, 1, {qRgb(0, 0, 0)}, {}, hex("00 01"));
    EXPECT_TRUE(load(tall).isNull());
    EXPECT_EQ(decodeBmp(tall).error.arguments.value(1), "3801104");
    // A tall RLE picture within the limits keeps only its top lines.
    QByteArray lines;
    for (int i = 0; i < 60000 - 1; ++i) lines += hex("00 00");
    lines += hex("02 01 00 01");
    const DecodedBitmap tallOk = decodeBmp(infoBmp(2, 60000, 8, 1, {qRgb(0, 0, 0), qRgb(255, 255, 255)}, {}, lines));
    ASSERT_TRUE(tallOk.ok()) << english(tallOk.error).toStdString();
    EXPECT_EQ(tallOk.height, 60000);
    EXPECT_EQ(tallOk.top.height(), 16);
    EXPECT_EQ(pixelsOf(tallOk.top.copy(0, 0, 2, 1)), "##\n");
}

TEST_F(BitmapFileTest, OnlyRegularFilesAreRead)
{
    // A FIFO without a writer would block a reader forever; a device never ends.
    const QString fifo = path("fifo.bmp");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_TRUE(loadPictureFile(fifo).isNull());
    EXPECT_TRUE(loadPictureFile("/dev/zero").isNull());
    EXPECT_TRUE(loadPictureFile(m_dir.path()).isNull());
}

TEST_F(BitmapFileTest, DamagedPicturesGiveTheSameBytesWhateverMemoryHeld)
{
    // The same export twice, with the heap filled differently each time (glibc's
    // MALLOC_PERTURB_): a cut 8-bit picture, a cut 1-bit one and an RLE picture with skipped
    // pixels give the same code.bin.
    BmpSpec s;
    s.width = 24;
    s.height = 16;
    s.bitsPerPixel = 8;
    s.palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    s.pixels.assign(16, std::vector<unsigned>(24, 1u));
    saveFile(path("cut8.bmp"), makeBmp(s).left(400));
    s.bitsPerPixel = 1;
    saveFile(path("cut1.bmp"), makeBmp(s).left(80));
    saveFile(path("rle.bmp"),
             infoBmp(16, 16, 8, 1, {qRgb(0, 0, 0), qRgb(255, 255, 255)}, {}, hex("00 02 05 03 04 01 00 01")));
    Project p;
    const char* files[] = {"cut8.bmp", "cut1.bmp", "rle.bmp"};
    for (int i = 0; i < 3; ++i) {
        p.rows[i].enabled = 1;
        p.rows[i].contentType = kContentImage;
        p.rows[i].content = files[i];
    }
    writeAll(path("p.zt4"), saveProject(p, LogoSettings()));
    const QString settings = useSettings("[CONFIGURATION]\n");
    QByteArray outputs[2];
    for (int k = 0; k < 2; ++k) {
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MALLOC_PERTURB_", k == 0 ? "1" : "254");
        cli.setProcessEnvironment(env);
        QDir(m_dir.path()).mkpath(QString::number(k));
        cli.start(cliProgram(), {"--settings", settings, "export", path("p.zt4"), "--out", path(QString::number(k))});
        ASSERT_TRUE(cli.waitForFinished(30000));
        ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
        const QByteArray bin = readAll(path(QString::number(k) + "/code.bin"));
        outputs[k] = bin.left(168) + bin.mid(175);  // all but the date and time
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    // The cut pictures count as empty rows; the RLE one is there, its skipped pixels dark.
    EXPECT_EQ(outputs[0].mid(24, 16).toHex(), "00000000000200000000000000000000");
}

}  // namespace
