#include "core/render/DotPicture.h"
#include "core/render/DotRule.h"
#include "core/render/MessageDataBuilder.h"
#include "core/render/PictureFile.h"
#include "tests/TestSupport.h"
#include "tests/render/BmpWriter.h"

namespace {

constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kBlack = qRgb(0, 0, 0);

// A 3 x 2 picture: line 0 white, black, white; line 1 black, white, black. At 12 lines it
// packs to 0x5F (0101 1111), 0xBF (1011 1111), then ten lines of 0xFF.
BmpSpec checker3x2(int bpp, bool topDown)
{
    BmpSpec s;
    s.width = 3;
    s.height = 2;
    s.bitsPerPixel = bpp;
    s.topDown = topDown;
    // Up to 8 bits a pixel is a palette index, above that it is the colour itself, so the same
    // checker is described in two ways.
    if (bpp <= 8) {
        // Index 1 is black and index 2 white, so a reader that ignores the palette fails.
        s.palette = {qRgb(255, 0, 0), kBlack, kWhite};
        if (bpp == 1) s.palette = {kWhite, kBlack};  // inverted two-colour palette
        const unsigned w = bpp == 1 ? 0 : 2, k = 1;
        s.pixels = {{w, k, w}, {k, w, k}};
    } else {
        const unsigned w = 0xFFFFFFFF, k = 0xFF000000;
        s.pixels = {{w, k, w}, {k, w, k}};
    }
    return s;
}

class MessageDataTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // This override replaces the base fixture's set-up, so it has to call it itself.
        TempDirTest::SetUp();
        record.pixelHeight = 12;
    }
    void imageRow(int row, const QString& file)
    {
        record.rows[row].enabled = 1;
        // Without the image type the file name in content would be drawn as text.
        record.rows[row].contentType = kContentImage;
        record.rows[row].content = file;
    }
    QString bmp(const QString& name, const QByteArray& bytes) { return saveFile(path(name), bytes); }

    ProjectRecord record;
};

TEST_F(MessageDataTest, TheWorkedExample)
{
    // Row 0: 10 columns, only columns 0 and 9 of line 0 lit; row 1 off; row 2: 3 dark columns.
    BmpSpec row0;
    // 10 columns take two bytes and the 3 columns of row 2 take one, so a line is 3 bytes and the
    // whole message 36. Column 0 clears the top bit of the first byte (7F); column 9 is the second
    // bit of the second byte (BF).
    row0.width = 10;
    row0.height = 12;
    row0.bitsPerPixel = 24;
    row0.pixels.assign(12, std::vector<unsigned>(10, 0xFF000000));
    row0.pixels[0][0] = row0.pixels[0][9] = 0xFFFFFFFF;
    imageRow(0, bmp("row0.bmp", makeBmp(row0)));
    imageRow(2, bmp("row2.bmp", makeFilledBmp(3, 12, false)));
    // Text in a row that is off must add neither bytes nor a length, so row 2 follows row 0
    // directly.
    record.rows[1].content = "disabled rows count nothing";

    MessageData data;
    UserMessage error;
    ASSERT_TRUE(buildMessageData(record, data, &error)) << keyName(error.key).toStdString();
    EXPECT_EQ(data.rowLengths, (RowLengths{2, 0, 1, 0, 0, 0, 0, 0}));
    QByteArray want = hex("7F BF FF");
    for (int line = 1; line < 12; ++line) want += hex("FF FF FF");
    EXPECT_EQ(data.bytes.toHex(' '), want.toHex(' '));
}

TEST_F(MessageDataTest, PicturesOfEveryDepthAndLineOrder)
{
    // One expected result serves all ten combinations of depth and line order: the file's encoding
    // must not show in the dots.
    QByteArray want = hex("5F BF") + QByteArray(10, char(0xFF));
    for (int bpp : {1, 4, 8, 24, 32}) {
        for (bool topDown : {false, true}) {
            const QString name = QStringLiteral("c%1%2.bmp").arg(bpp).arg(topDown ? "td" : "bu");
            imageRow(0, bmp(name, makeBmp(checker3x2(bpp, topDown))));
            MessageData data;
            ASSERT_TRUE(buildMessageData(record, data, nullptr)) << name.toStdString();
            EXPECT_EQ(data.bytes.toHex(' '), want.toHex(' ')) << name.toStdString();
            EXPECT_EQ(data.rowLengths[0], 1u);
        }
    }
}

TEST_F(MessageDataTest, TallAndShortPicturesAndPadding)
{
    // 16 x 20, all white, at 16 lines: only the top 16 lines count; two bytes, no padding.
    record.pixelHeight = 16;
    imageRow(0, bmp("tall.bmp", makeFilledBmp(16, 20, true)));
    // 1 x 4, white: one byte per line, seven dark padding bits, lines below it dark.
    imageRow(1, bmp("short.bmp", makeFilledBmp(1, 4, true)));
    MessageData data;
    ASSERT_TRUE(buildMessageData(record, data, nullptr));
    EXPECT_EQ(data.rowLengths, (RowLengths{2, 1, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(data.bytes.size(), 48);
    for (int line = 0; line < 16; ++line)
        EXPECT_EQ(data.bytes.mid(line * 3, 3).toHex(), line < 4 ? "00007f" : "0000ff") << line;
}

TEST_F(MessageDataTest, MissingOrBrokenPicturesCountAsEmpty)
{
    imageRow(0, bmp("ok.bmp", makeFilledBmp(8, 12, true)));
    imageRow(1, path("deleted.bmp"));
    // 40 bytes are too few to hold the picture's 12 lines, so the file is there but cannot be
    // decoded.
    imageRow(2, bmp("broken.bmp", makeFilledBmp(8, 12, true).left(40)));
    imageRow(3, bmp("ok2.bmp", makeFilledBmp(8, 12, true)));
    MessageData data;
    ASSERT_TRUE(buildMessageData(record, data, nullptr));
    // The unusable rows keep their place with length 0, and row 3 moves up right behind row 0: 2
    // bytes a line, 24 in all. The used columns are 8 + 8 = 16.
    EXPECT_EQ(data.rowLengths, (RowLengths{1, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(data.bytes, QByteArray(24, '\0'));
    EXPECT_EQ(countUsedColumns(record), 16);
}

TEST_F(MessageDataTest, NothingEnabledIsSuccessWithoutData)
{
    record.rows[0].content = "text but not enabled";
    record.rows[1].enabled = 1;  // enabled but empty
    MessageData data;
    ASSERT_TRUE(buildMessageData(record, data, nullptr));
    EXPECT_TRUE(data.bytes.isEmpty());
    EXPECT_EQ(data.rowLengths, RowLengths{});
}

TEST_F(MessageDataTest, ColumnLimitBoundaries)
{
    // Widths are rounded up to whole bytes before the limit applies: 2041 columns take 256 bytes
    // and pass, as 2048 would, while 2049 take 257 and fail.
    const QString ok = bmp("2041.bmp", makeFilledBmp(2041, 1, false));
    const QString tooWide = bmp("2049.bmp", makeFilledBmp(2049, 1, false));
    // A row of -1 stands for no row, and an empty message means the check passes. The row in the
    // error counts from 1, so index 4 is reported as "5"; with rows 2 and 5 both too wide, only
    // the first is named.
    const struct {
        int tooWideRows[2];
        const char* message;
        const char* row;
    } cases[] = {
        {{-1, -1}, "", ""},
        {{4, -1}, "EXCEED_ITEM_LIMIT", "5"},
        {{2, 5}, "EXCEED_ITEM_LIMIT", "3"},
    };
    for (const auto& c : cases) {
        // Starting from a new record removes the wide rows of the previous case, but also the
        // height from SetUp(), which is therefore set again.
        record = ProjectRecord();
        record.pixelHeight = 12;
        // The total limit is raised out of the way. In the last case a line has 256 + 257 + 257 =
        // 770 bytes, so 12 lines make 9240, above the 8192 that ByteLimitBoundaries shows to be
        // the most allowed by default.
        record.bufferLimit = 1u << 20;
        imageRow(0, ok);
        for (int r : c.tooWideRows)
            if (r >= 0) imageRow(r, tooWide);
        RowLayout layout;
        UserMessage error;
        const bool passed = checkLimits(record, layout, &error);
        EXPECT_EQ(passed, c.message[0] == 0);
        EXPECT_EQ(passed ? std::string() : keyName(error.key).toStdString(), c.message);
        EXPECT_EQ(passed ? std::string() : error.arguments.value(0).toStdString(), c.row);
        if (passed) {
            EXPECT_EQ(layout.rowLengths[0], 256u);
        }
    }
}

TEST_F(MessageDataTest, ByteLimitBoundaries)
{
    // The picture is one line tall, yet the row counts with the full height of the project, since
    // the lines below it are sent dark.
    const QString wide = bmp("2048.bmp", makeFilledBmp(2048, 1, false));
    const struct {
        int height;
        int extraColumns;  // beside two rows of 2048 columns (stride 512)
        bool passes;
    } cases[] = {
        {16, 0, true},      // stride 512: 8192 bytes
        {16, 8, false},     // stride 513: 8208 bytes
        {12, 1360, true},   // stride 256 + 256 + 170 = 682: 8184 bytes
        {12, 1368, false},  // stride 683: 8196 bytes
    };
    for (const auto& c : cases) {
        record = ProjectRecord();
        // The limit is on bytes per line times height. At 16 lines it can be met exactly, 512 * 16
        // = 8192; at 12 lines the nearest totals are 682 * 12 = 8184 and 683 * 12 = 8196.
        record.pixelHeight = c.height;
        imageRow(0, wide);
        imageRow(1, wide);
        if (c.extraColumns > 0) {
            const int extra = c.extraColumns;
            imageRow(2, bmp(QStringLiteral("x%1.bmp").arg(extra), makeFilledBmp(extra, 1, false)));
        }
        RowLayout layout;
        UserMessage error;
        EXPECT_EQ(checkLimits(record, layout, &error), c.passes) << c.height << " " << c.extraColumns;
        if (!c.passes) {
            EXPECT_EQ(error.key, MessageKey::ExceedTotalLimit);
        }
    }
}

TEST(DotRule, LuminanceInBothOrders)
{
    // The two orders differ by one for some greys, which decides whether a dot at the threshold is
    // lit. Red, green and blue alone give 76 + 149 + 29 = 254, but white gives 255, so the
    // fractions must be added before the result is cut to a whole number.
    const struct {
        int r, g, b;
        int message, logo;
    } cases[] = {
        {255, 255, 255, 255, 255}, {254, 254, 254, 253, 254}, {127, 127, 127, 126, 127}, {126, 126, 126, 126, 125},
        {0, 255, 0, 149, 149},     {255, 0, 0, 76, 76},       {0, 0, 255, 29, 29},       {0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(luma(c.r, c.g, c.b, LumaOrder::Message), c.message) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(luma(c.r, c.g, c.b, LumaOrder::Logo), c.logo) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(DotRule, ThresholdsAtTheEnds)
{
    // A dot is lit when its luminance is at least the threshold: black is lit at 0 and dark at 1,
    // and pure green, 149, is lit at 149 and dark at 150. Grey 254 is dark at 255 because the
    // message order makes it 253.
    const struct {
        QRgb fill;
        std::uint8_t threshold;
        char expected;
    } cases[] = {
        {kBlack, 0, '\x00'},
        {kBlack, 1, '\xFF'},
        {kWhite, 1, '\x00'},
        {kWhite, 255, '\x00'},
        {qRgb(254, 254, 254), 255, '\xFF'},
        {qRgb(0, 255, 0), 149, '\x00'},
        {qRgb(0, 255, 0), 150, '\xFF'},
    };
    for (const auto& c : cases) {
        QImage canvas(16, 2, QImage::Format_RGB32);
        canvas.fill(c.fill);
        // 16 columns by 2 lines are 4 bytes. They start out dark, so a lit result can only come
        // from the packing itself.
        QByteArray buffer(4, char(0xFF));
        packDotMatrix(canvas, 16, 2, c.threshold, reinterpret_cast<std::uint8_t*>(buffer.data()), 2);
        EXPECT_EQ(buffer, QByteArray(4, c.expected)) << std::hex << c.fill << " " << int(c.threshold);
    }
}

}  // namespace

namespace {

TEST_F(MessageDataTest, ARowAsSentHoldsWhatItsNeighboursGlyphsReachIntoIt)
{
    // A glyph may reach out of its row's columns (the hook of DejaVu Serif's j, one column left
    // of its start); turned rows are drawn side by side unclipped, so at 180 the hook of row 0,
    // 8 columns wide, lies in the sign's first column of row 1.
    record.pixelHeight = 16;
    const char* texts[] = {"ji", "ij"};
    for (int row = 0; row < 2; ++row) {
        record.rows[row].enabled = 1;
        record.rows[row].content = QString::fromUtf8(texts[row]);
        record.rows[row].fontFace = "DejaVu Serif";
        record.rows[row].fontWeight = 400;
    }
    int differsWhenDrawnAlone = 0;
    for (int rotation : {0, 90, 180, 270}) {
        record.rotation = rotation;
        MessageData data;
        ASSERT_TRUE(buildMessageData(record, data, nullptr));
        for (int row = 0; row < 2; ++row) {
            // Takes the columns of one row back out of the lines that all rows share, so the
            // preview is compared with what is really sent.
            const DotGrid sent = unpackMessageData(data.bytes, data.rowLengths, 16, row);
            const QImage asSent = drawRowAsSent(record, row);
            EXPECT_EQ(dotsFromImage(asSent, record.brightnessThreshold), sent) << rotation << " row " << row;

            // The same row on a black canvas of its own, without its neighbour's dots. At least
            // one rotation must differ from the sent data, or this test would not exercise the
            // overlap at all.
            QImage alone(asSent.width(), 16, QImage::Format_RGB32);
            alone.fill(Qt::black);
            drawRow(alone, record, row, 0);
            if (dotsFromImage(alone, record.brightnessThreshold) != sent) ++differsWhenDrawnAlone;
        }
    }
    EXPECT_GT(differsWhenDrawnAlone, 0) << "the case shows a row drawn alone is not what the sign gets";
    record.rows[1].enabled = 0;
    EXPECT_TRUE(drawRowAsSent(record, 1).isNull()) << "a row that is off is not sent";
}

}  // namespace

// The PNG the command line writes is the painted picture, pixel for pixel, at both pitches.
TEST(DotGridPng, IsThePaintedPicture)
{
    DotGrid grid(5, 3);
    // Two opposite corners are lit, so an error at the outer edge of the picture shows as well as
    // one in the middle.
    grid.set(0, 0, true);
    grid.set(4, 2, true);
    grid.set(2, 1, true);
    DotStyle style;
    // Three different colours, each with unequal channels, so that mixed-up colours or swapped
    // channels cannot compare equal.
    style.background = qRgb(1, 2, 3);
    style.dark = qRgb(40, 50, 60);
    style.lit = qRgb(250, 240, 230);
    // The last pair has dots as large as the pitch, which leaves no background between them.
    for (const auto& [pitch, dotSize] : {std::pair{2, 1}, std::pair{4, 3}, std::pair{1, 1}}) {
        style.pitch = pitch;
        style.dotSize = dotSize;
        const QImage painted = paintDotGrid(grid, style);
        // The decoder may choose another pixel format, and QImage treats images of different
        // formats as unequal, so the decoded picture is converted first.
        const QImage decoded = QImage::fromData(dotGridPng(grid, style), "PNG").convertToFormat(painted.format());
        EXPECT_EQ(decoded, painted) << "pitch " << pitch << ", dot " << dotSize;
    }
}
