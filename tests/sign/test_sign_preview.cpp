// The preview picture of a sign image: the dots of its rows side by side, as a PNG any viewer
// reads, made without the drawing libraries.
#include "core/sign/SignPreview.h"
#include "tests/TestSupport.h"

#include <QImage>

namespace {

// 12 lines: row 1 one byte a line (0x3C: the outer two columns at each side lit), row 2 one byte
// a line, all dark but its last line (0x00: all lit).
SignImage twoRows()
{
    SignImage image;
    image.pixelHeight = 12;
    image.message.rowLengths = {1, 1, 0, 0, 0, 0, 0, 0};
    for (int y = 0; y < 12; ++y)
        image.message.bytes += QByteArray(1, char(0x3C)) + QByteArray(1, char(y == 11 ? 0x00 : 0xFF));
    return image;
}

TEST(SignPreview, TheDotsOfTheRowsSideBySide)
{
    const SignDots dots = signDots(twoRows());
    ASSERT_EQ(dots.columns, 16);
    ASSERT_EQ(dots.lines, 12);
    const QString row1 = "##....##";
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dots.at(x, 0), row1[x] == u'#') << x;
    for (int x = 8; x < 16; ++x) {
        EXPECT_FALSE(dots.at(x, 10)) << x;
        EXPECT_TRUE(dots.at(x, 11)) << x;
    }
}

TEST(SignPreview, APngEveryViewerReadsDotForDot)
{
    const PreviewColours colours{0x101010, 0x004000, 0xFFA000};
    const QByteArray png = signPreviewPng(twoRows(), colours, 4, 3);
    // The signature, the header and the palette worked out by hand: 16 x 4 - 1 = 63 by 12 x 4 - 1 = 47,
    // two bits a pixel from three colours (background, dark, lit).
    EXPECT_EQ(png.left(8).toHex(' '), "89 50 4e 47 0d 0a 1a 0a");
    EXPECT_EQ(png.mid(8, 25).toHex(' '),
              "00 00 00 0d 49 48 44 52 00 00 00 3f 00 00 00 2f 02 03 00 00 00 " + png.mid(29, 4).toHex(' '));
    EXPECT_EQ(png.mid(33, 17).toHex(' '), "00 00 00 09 50 4c 54 45 10 10 10 00 40 00 ff a0 00");
    const QImage picture = QImage::fromData(png, "PNG");
    ASSERT_FALSE(picture.isNull());
    ASSERT_EQ(picture.size(), QSize(63, 47));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool lit = x < 8 ? (x < 2 || x > 5) : y == 11;
            EXPECT_EQ(picture.pixel(x * 4 + 1, y * 4 + 1) & 0xFFFFFF, lit ? 0xFFA000u : 0x004000u) << x << "," << y;
        }
    EXPECT_EQ(picture.pixel(3, 3) & 0xFFFFFF, 0x101010u) << "the gap between dots";
    // A sign with no rows is one dark column.
    SignImage empty;
    const QImage dark = QImage::fromData(signPreviewPng(empty, colours), "PNG");
    ASSERT_EQ(dark.size(), QSize(3, 16 * 4 - 1));
    EXPECT_EQ(dark.pixel(1, 1) & 0xFFFFFF, 0x004000u);
}

}  // namespace
