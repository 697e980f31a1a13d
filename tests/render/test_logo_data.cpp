/*
 * These tests check how a logo, a picture or a line of text, becomes packed dots for 12 or 16
 * lines. rebuildLogoImages() turns the settings into one image for each height, and
 * buildLogoData() packs the one that fits the project's height, but only if an enabled row shows
 * the logo. In the packed bytes a 0 bit is a lit dot and the leftmost column is the highest bit.
 * The fixture puts the overlay on row 4 and saves test pictures in the temporary folder.
 */
#include "core/render/DotPicture.h"
#include "core/render/LogoDataBuilder.h"
#include "tests/TestSupport.h"
#include "tests/render/BmpWriter.h"

namespace {

class LogoDataTest : public TempDirTest {
protected:
    // Only row 4 is set up, so the logo is found only if the search goes beyond the first rows.
    // The default overlay, 13, asks for the logo.
    Project rowsWithLogo(int pixelHeight, int overlay = 13, int enabled = 1)
    {
        Project s;
        s.pixelHeight = pixelHeight;
        s.rows[4].enabled = enabled;
        s.rows[4].overlay = overlay;
        return s;
    }
    LogoSettings imageLogo(const QByteArray& bmp)
    {
        LogoSettings l;
        l.isImage = 1;
        l.content = saveFile(path("logo.bmp"), bmp);
        return l;
    }
};

TEST_F(LogoDataTest, NotNeededMeansNoDataWhateverTheLogo)
{
    // Either an enabled row has an overlay that shows no logo (12 is just below the 13 that does),
    // or the row with a logo overlay is off. The images are empty, yet this succeeds because
    // nobody needs them.
    const struct {
        int enabled, overlay;
    } cases[] = {{1, 0}, {1, 12}, {0, 13}, {0, 15}, {1, 3}};
    for (const auto& c : cases) {
        LogoData data;
        // A leftover value, to show that the output is reset even when there is nothing to build.
        data.bytesPerLine = 99;
        UserMessage error;
        EXPECT_TRUE(buildLogoData(rowsWithLogo(16, c.overlay, c.enabled), LogoImages(), 128, data, &error));
        EXPECT_TRUE(data.bytes.isEmpty());
        EXPECT_EQ(data.bytesPerLine, 0u);
    }
}

TEST_F(LogoDataTest, AMissingLogoIsRefused)
{
    // Two ways to have no logo: settings that name nothing, and a file that exists but does not
    // decode. Both become an error only because the row below asks for the logo.
    for (const LogoSettings& logo : {LogoSettings(), imageLogo(QByteArray("not a picture"))}) {
        const LogoImages images = rebuildLogoImages(logo);
        EXPECT_FALSE(images.exists());
        LogoData data;
        UserMessage error;
        EXPECT_FALSE(buildLogoData(rowsWithLogo(12, 14), images, 128, data, &error));
        EXPECT_EQ(error.key, MessageKey::LogoInvalid);
    }
}

TEST_F(LogoDataTest, LargePictureIsCutTo64By16)
{
    const LogoImages images = rebuildLogoImages(imageLogo(makeFilledBmp(100, 40, true)));
    // The width limit is four times the height: 4 * 12 = 48 and 4 * 16 = 64. At 16 lines that
    // makes 64 / 8 = 8 bytes a line and 8 * 16 = 128 bytes, all zero because every dot is lit.
    EXPECT_EQ(images.width12, 48);
    EXPECT_EQ(images.height12, 12);
    EXPECT_EQ(images.width16, 64);
    EXPECT_EQ(images.height16, 16);
    LogoData data;
    ASSERT_TRUE(buildLogoData(rowsWithLogo(16), images, 128, data, nullptr));
    EXPECT_EQ(data.bytesPerLine, 8u);
    EXPECT_EQ(data.bytes, QByteArray(128, '\0'));
}

TEST_F(LogoDataTest, SmallPictureLeavesTheRestDark)
{
    // 20 x 8 white at 12 lines: w 20, B 3; lines 0-7 light columns 0-19, the rest dark.
    const LogoImages images = rebuildLogoImages(imageLogo(makeFilledBmp(20, 8, true)));
    LogoData data;
    ASSERT_TRUE(buildLogoData(rowsWithLogo(12), images, 128, data, nullptr));
    EXPECT_EQ(data.bytesPerLine, 3u);
    QByteArray want;
    // 20 columns need (20 + 7) / 8 = 3 bytes. Columns 16 to 19 are the high half of the third
    // byte, and its four padding bits stay 1, which is dark: 0F.
    for (int line = 0; line < 12; ++line) want += line < 8 ? hex("00 00 0F") : hex("FF FF FF");
    EXPECT_EQ(data.bytes.toHex(' '), want.toHex(' '));
}

TEST_F(LogoDataTest, LogoUsesItsOwnLuminanceOrder)
{
    // Grey 127 is 127 for the logo (lit at threshold 127) but 126 for message data.
    BmpSpec s;
    s.width = 8;
    s.height = 16;
    s.bitsPerPixel = 24;
    // The outer vector holds the 16 lines, each of 8 pixels, so the logo packs to one byte a line.
    // With the message order the grey would fall below the threshold and every byte would be FF.
    s.pixels.assign(16, std::vector<unsigned>(8, qRgb(127, 127, 127)));
    const LogoImages images = rebuildLogoImages(imageLogo(makeBmp(s)));
    LogoData data;
    ASSERT_TRUE(buildLogoData(rowsWithLogo(16), images, 127, data, nullptr));
    EXPECT_EQ(data.bytes, QByteArray(16, '\0'));
}

TEST_F(LogoDataTest, TextLogoIsOneLineCutToTheWidth)
{
    LogoSettings logo;
    logo.content = "LB";
    logo.faceName = "DejaVu Sans";
    logo.bold = 1;
    const LogoImages images = rebuildLogoImages(logo);
    ASSERT_TRUE(images.exists());
    EXPECT_GT(images.width12, 0);
    EXPECT_LE(images.width12, images.width16);
    EXPECT_EQ(images.height12, 12);
    EXPECT_EQ(images.height16, 16);

    LogoData data;
    ASSERT_TRUE(buildLogoData(rowsWithLogo(12), images, 128, data, nullptr));
    EXPECT_EQ(data.bytesPerLine, std::uint32_t((images.width12 + 7) / 8));
    EXPECT_EQ(data.bytes.size(), qsizetype(data.bytesPerLine) * 12);
    // Unpacking the bytes and counting lit dots shows that text was really drawn; the size checks
    // above would also pass for a blank logo.
    const DotGrid dots = unpackLogoData(data.bytes, data.bytesPerLine, 12);
    int lit = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < dots.columns(); ++x) lit += dots.lit(x, y);
    EXPECT_GT(lit, 20);

    // Far more text than fits, so both widths stop exactly at their limits.
    logo.content = QString(40, u'W');
    const LogoImages wide = rebuildLogoImages(logo);
    EXPECT_EQ(wide.width12, 48);
    EXPECT_EQ(wide.width16, 64);
}

// A text logo drawn for one height is, at that height, the logo drawn for both, with the same data.
TEST_F(LogoDataTest, ATextLogoDrawnForOneHeightIsThatHeightsLogo)
{
    LogoSettings logo;
    logo.content = "Lb&1";
    logo.faceName = "DejaVu Sans";
    const LogoImages both = rebuildLogoImages(logo);
    for (const int height : {12, 16}) {
        // The third argument asks for one height only. The logo still counts as existing, although
        // the image for the other height was never made.
        const LogoImages one = rebuildLogoImages(logo, QString(), height);
        ASSERT_TRUE(one.exists()) << height;
        EXPECT_EQ(one.imageFor(height), both.imageFor(height)) << height;
        EXPECT_EQ(one.widthFor(height), both.widthFor(height)) << height;
        // 28 is 12 + 16, so 28 - height is the height that was not asked for.
        EXPECT_EQ(one.widthFor(28 - height), 0) << height;  // the other height is not drawn
        LogoData fromOne, fromBoth;
        ASSERT_TRUE(buildLogoData(rowsWithLogo(height), one, 128, fromOne, nullptr));
        ASSERT_TRUE(buildLogoData(rowsWithLogo(height), both, 128, fromBoth, nullptr));
        EXPECT_EQ(fromOne.bytes, fromBoth.bytes) << height;
    }
    logo.content = "&";  // draws nothing at either height: no logo
    EXPECT_FALSE(rebuildLogoImages(logo, QString(), 16).exists());
}

}  // namespace
