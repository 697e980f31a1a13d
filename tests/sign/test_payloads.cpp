/*
 * Checks the byte encoders for a sign's rows, then the export file built from them, then the
 * reading of such a file back into a SignImage. The file is a fixed block of 175 bytes followed by
 * the message data: attributes at 0, overlays at 8, logo width, pixel height and brightness from
 * 16, row lengths at 24, the logo area at 40 and the date at 168. The tests compare against bytes
 * worked out by hand and address fields by these offsets, so a change of layout has to be carried
 * through all of them.
 */
#include "core/render/SignImageBuilder.h"
#include "core/sign/ExportFile.h"
#include "core/sign/PayloadEncoders.h"
#include "tests/TestSupport.h"
#include "tests/render/BmpWriter.h"

#include <QDir>

namespace {

// Month, hour, minute and second have one digit each, so a missing leading zero would show in the
// encoded bytes.
const QDateTime kJan14 = QDateTime(QDate(2013, 1, 14), QTime(9, 5, 7));

TEST(Payloads, RowAttributes)
{
    Project s;
    // Each byte holds the effect in bits 0 to 2, blink in bit 3, the speed in bits 4 to 6 and the
    // border in bit 7. Row index 2 has effect 4, speed 3 and a border: 4 + 0x30 + 0x80 = 0xB4. The
    // last row has blink 2, which sets the same single bit as 1: 5 + 8 + 0x60 = 0x6D.
    const int effect[] = {0, 7, 4, 6, 1, 2, 3, 5}, speed[] = {0, 7, 3, 0, 1, 2, 5, 6};
    const int flag1[] = {0, 1, 0, 1, 0, 0, 0, 2}, flag2[] = {0, 1, 1, 0, 0, 0, 0, 0};
    for (int i = 0; i < kRowCount; ++i) {
        s.rows[i].speed = speed[i];
        s.rows[i].effect = effect[i];
        s.rows[i].blink = flag1[i];
        s.rows[i].border = flag2[i];
    }
    const std::array<std::uint8_t, 8> want = {0x00, 0xFF, 0xB4, 0x0E, 0x11, 0x22, 0x53, 0x6D};
    EXPECT_EQ(encodeRowAttributes(s), want);
}

TEST(Payloads, OverlaysOfEnabledRowsOnly)
{
    Project s;
    // A disabled row gives 0 whatever its overlay: the 2, 9 and 12 chosen here disappear from the
    // result.
    const int overlay[] = {1, 2, 13, 15, 0, 9, 4, 12}, enabled[] = {1, 0, 1, 1, 1, 0, 1, 0};
    for (int i = 0; i < kRowCount; ++i) {
        s.rows[i].enabled = enabled[i];
        s.rows[i].overlay = overlay[i];
    }
    const std::array<std::uint8_t, 8> want = {1, 0, 13, 15, 0, 0, 4, 0};
    EXPECT_EQ(encodeOverlays(s), want);
}

TEST(Payloads, RowLengthsBigEndian)
{
    const std::array<std::uint8_t, 16> want = {0x00, 0x02, 0x00, 0x00, 0x01, 0x02, 0x01, 0x00,
                                               0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
    // Each length takes two bytes, high byte first. The values 255, 256 and 0x102 lie around the
    // point where the high byte comes into use.
    EXPECT_EQ(encodeRowLengths({2, 0, 0x102, 256, 255, 0, 0, 1}), want);
}

TEST(Payloads, DateAndTimeInBcd)
{
    const std::array<std::uint8_t, 7> jan14 = {0x20, 0x13, 0x01, 0x14, 0x09, 0x05, 0x07};
    EXPECT_EQ(encodeDateTime(kJan14), jan14);
    const std::array<std::uint8_t, 7> late = {0x20, 0x99, 0x12, 0x31, 0x23, 0x59, 0x58};
    EXPECT_EQ(encodeDateTime(QDateTime(QDate(2099, 12, 31), QTime(23, 59, 58))), late);
    EXPECT_EQ(toBcd(100), 0x90);  // the tens digit stops at 9
}

class ExportTest : public TempDirTest {
protected:
    // Two enabled rows with a gap between them. Lengths count bytes per line, rounded up: 10
    // pixels need 2 bytes and 3 pixels need 1, so a line of message data takes 3 bytes.
    ProjectRecord imageRows()
    {
        ProjectRecord record;
        record.pixelHeight = 16;
        record.brightness = 5;
        record.rows[0].enabled = record.rows[3].enabled = 1;
        record.rows[0].contentType = record.rows[3].contentType = kContentImage;
        record.rows[0].content = saveFile(path("a.bmp"), makeFilledBmp(10, 16, true));  // L 2
        record.rows[3].content = saveFile(path("b.bmp"), makeFilledBmp(3, 16, false));  // L 1
        record.rows[0].effect = 2;
        record.rows[0].speed = 1;
        record.rows[3].border = 1;
        return record;
    }
};

TEST_F(ExportTest, TwoRowsWithoutLogo)
{
    SignImage image;
    ASSERT_TRUE(buildSignImage(imageRows(), LogoImages(), image, nullptr));
    const QByteArray bytes = buildExportFile(image, kJan14);
    // 175 bytes of fixed block and 16 lines of 3 bytes make 223.
    ASSERT_EQ(bytes.size(), 175 + 16 * 3);
    QByteArray want;
    want += hex("12 00 00 80 00 00 00 00");  // attributes: row 0 effect 2 speed 1; row 3 flag 2
    want += hex("00 00 00 00 00 00 00 00");  // overlays
    want += hex("00 00 10 05 00 00 00 00");  // W 0, pixel height 16, brightness 5, zeros
    want += hex("0002 0000 0000 0001 0000 0000 0000 0000");
    want += QByteArray(128, char(0xFF));  // logo area: all fill
    want += hex("20 13 01 14 09 05 07");
    // A lit dot is a 0 bit, leftmost dot highest. Ten lit columns give 00 and then 3F, whose two
    // top bits are clear; the dark row gives FF.
    for (int line = 0; line < 16; ++line) want += hex("00 3F FF");  // 10 lit columns, then dark
    EXPECT_EQ(bytes.toHex(' '), want.toHex(' '));
}

TEST_F(ExportTest, LogoAreaWithAndWithoutFill)
{
    const struct {
        int logoWidth, height;
        const char* w;
        int logoBytes;
    } cases[] = {{64, 16, "0008", 128}, {40, 12, "0005", 60}};
    // The logo area keeps its 128 bytes whatever the logo needs. 64 by 16 takes 8 x 16 = 128 and
    // fills it; 40 by 12 takes 5 x 12 = 60 and leaves 68 bytes of FF, so the date stays at 168.
    // The row bitmaps are 16 high in both cases, yet the message has as many lines as the
    // project's pixel height.
    for (const auto& c : cases) {
        ProjectRecord record = imageRows();
        record.pixelHeight = c.height;
        record.rows[0].overlay = 14;
        LogoSettings logo;
        logo.isImage = 1;
        logo.content = saveFile(path("logo.bmp"), makeFilledBmp(c.logoWidth, c.height, true));
        SignImage image;
        ASSERT_TRUE(buildSignImage(record, rebuildLogoImages(logo), image, nullptr));
        const QByteArray bytes = buildExportFile(image, kJan14);
        EXPECT_EQ(bytes.mid(16, 2).toHex(), c.w);
        EXPECT_EQ(bytes.mid(8, 1).toHex(), "0e");
        EXPECT_EQ(bytes.mid(40, c.logoBytes), QByteArray(c.logoBytes, '\0'));
        EXPECT_EQ(bytes.mid(40 + c.logoBytes, 128 - c.logoBytes), QByteArray(128 - c.logoBytes, char(0xFF)));
        EXPECT_EQ(bytes.mid(168, 7).toHex(), "20130114090507");
        EXPECT_EQ(bytes.size(), 175 + c.height * 3);
    }
}

TEST_F(ExportTest, EmptySetIs175BytesAndRewritesTheFile)
{
    SignImage image;
    ASSERT_TRUE(buildSignImage(ProjectRecord(), LogoImages(), image, nullptr));
    EXPECT_TRUE(image.isEmpty());
    UserMessage error;
    // The old file is longer than the new one, so bytes left over from it would show in the size.
    writeAll(path("code.bin"), QByteArray(4000, 'x'));
    ASSERT_TRUE(writeExportFile(m_dir.path(), buildExportFile(image, kJan14), &error));
    EXPECT_EQ(readAll(path("code.bin")).size(), 175);
    // Hidden files are listed too, so a temporary file left beside code.bin would fail the test.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"code.bin"});
    EXPECT_EQ(exportFilePath("/"), "/code.bin");
    EXPECT_EQ(exportFilePath("/tmp/out/"), "/tmp/out/code.bin");
}

TEST_F(ExportTest, AnUnwritableFolderIsReported)
{
    UserMessage error;
    EXPECT_FALSE(writeExportFile(path("no/such/folder"), QByteArray(175, '\0'), &error));
    EXPECT_EQ(error.key, MessageKey::ExportFailed);
    EXPECT_EQ(error.arguments.value(0), path("no/such/folder"));
    EXPECT_FALSE(error.detail.isEmpty());
}

}  // namespace

namespace {

// A code.bin worked out by hand: 12 lines, brightness 3, row 1 one byte a line with effect 2,
// row 2 an overlay (clock, right), a logo one byte wide.
QByteArray smallImage()
{
    // Comes to 175 + 12 x 1 = 187 bytes. The refusal cases below change single fields of it, so
    // each of them differs from a valid file in one respect.
    QByteArray b;
    b += hex("02 00 00 00 00 00 00 00");                            // attributes
    b += hex("00 02 00 00 00 00 00 00");                            // overlays
    b += hex("00 01 0C 03 00 00 00 00");                            // W 1, pixel height 12, brightness 3
    b += hex("0001 0000 0000 0000 0000 0000 0000 0000");            // row lengths
    b += QByteArray(12, char(0x81)) + QByteArray(116, char(0xFF));  // logo, then fill
    b += hex("20 26 12 15 18 00 00");                               // the moment of the export
    b += QByteArray(12, char(0x3C));                                // message data: 12 lines of 1 byte
    return b;
}

}  // namespace

TEST(ExportFileRead, GivesBackTheImageADownloadSends)
{
    SignImage image;
    UserMessage why;
    ASSERT_TRUE(parseExportFile(smallImage(), image, &why)) << messageLine("English", why).toStdString();
    EXPECT_EQ(image.rowAttributes[0], 0x02);
    EXPECT_EQ(image.overlays[1], 0x02);
    EXPECT_TRUE(image.anyOverlayChosen);
    EXPECT_EQ(image.pixelHeight, 12);
    EXPECT_EQ(image.brightness, 3);
    EXPECT_EQ(image.logo.bytesPerLine, 1u);
    EXPECT_EQ(image.logo.bytes, QByteArray(12, char(0x81)));
    EXPECT_EQ(image.message.rowLengths, (RowLengths{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(image.message.bytes, QByteArray(12, char(0x3C)));
    // Written again, the same bytes but for the moment.
    const QByteArray again = buildExportFile(image, QDateTime(QDate(2026, 12, 15), QTime(18, 0, 0)));
    // The date is not taken from the parsed image but passed in again. It is the same moment as in
    // smallImage, which allows comparing all the bytes.
    EXPECT_EQ(again.toHex(' '), smallImage().toHex(' '));
}

TEST(ExportFileRead, WhatIsNotAnImageIsRefusedWithItsReason)
{
    // Overwrites as many bytes as it is given, so the length and the other offsets stay the same
    // and only the chosen field is wrong.
    auto with = [](qsizetype at, const char* bytes) {
        QByteArray b = smallImage();
        const QByteArray h = hex(bytes);
        b.replace(at, h.size(), h);
        return b;
    };
    // The values are the arguments of the message, in order: what was found, then what is allowed
    // or expected. A logo of 0x0B bytes a line over 12 lines needs 132 of 128 bytes. The overlay
    // case puts the row in front, counted from 1.
    const struct {
        const char* name;
        QByteArray bytes;
        MessageKey reason;
        QStringList values;
    } cases[] = {
        {"short", smallImage().left(174), MessageKey::ImageTooShort, {"174", "175"}},
        {"pixel height 14", with(18, "0E"), MessageKey::ImageBadHeight, {"14"}},
        {"brightness 0", with(19, "00"), MessageKey::ImageBadBrightness, {"0"}},
        {"logo past its area", with(16, "00 0B"), MessageKey::ImageLogoTooLarge, {"132", "128"}},
        {"overlay 16", with(8, "10"), MessageKey::ImageBadOverlay, {"1", "16", "15"}},
        {"a byte too many", smallImage() + 'x', MessageKey::ImageWrongSize, {"188", "187"}},
        {"a line missing", smallImage().left(186), MessageKey::ImageWrongSize, {"186", "187"}},
        {"over a mebibyte",
         QByteArray(kLargestExportFile + 1, '\0'),
         MessageKey::ImageTooLarge,
         {QString::number(kLargestExportFile + 1), QString::number(kLargestExportFile)}},
    };
    for (const auto& c : cases) {
        SignImage image;
        // Differs from the 3 in smallImage, so a parser that filled in the image before finishing
        // its checks would be noticed.
        image.brightness = 4;
        UserMessage why;
        EXPECT_FALSE(parseExportFile(c.bytes, image, &why)) << c.name;
        EXPECT_EQ(why.key, c.reason) << c.name;
        EXPECT_EQ(why.arguments, c.values) << c.name << ": " << messageLine("English", why).toStdString();
        EXPECT_EQ(image.brightness, 4) << c.name << ": a refused image changes nothing";
    }
}
