/*
 * Project bytes written out by hand are compared with what saveProject produces and are also fed
 * to loadProject, so an error shared by writer and reader cannot hide. The Archive tests cover the
 * string encoding beneath that layout, with its length forms and malformed input. The remaining
 * tests fix what loading does with cut, empty, overlong and out-of-range data, and how the on-disk
 * functions replace a file and report failure through UserMessage.
 */
#include "core/project/Archive.h"
#include "core/project/ProjectFile.h"
#include "tests/TestSupport.h"

#include <QDir>

namespace {

// A new project saved at once, with the logo face "Tahoma", worked out by hand.
QByteArray newProjectBytes()
{
    // The parts add up to 8 + 16 + 4 + 16 + 32 + 16 + 32 + 32 + 32 + 160 = 348 bytes, the size the
    // first test expects.
    QByteArray b;
    // Integers are 32 bits wide with the low byte first, so 10000000 is 0x10 = 16.
    b += hex("03000000 10000000");                       // brightness 3, pixel height 16
    b += hex("00000000 00000000 00000000 00000000");     // rotation, logo isImage, bold, italic
    b += hex("FFFEFF00");                                // logo content ""
    b += hex("FFFEFF06 5400 6100 6800 6F00 6D00 6100");  // logo face "Tahoma"
    for (int i = 0; i < 8; ++i) b += hex("FFFEFF00");    // row faces
    // Weights take two bytes a row, 8 x 2 = 16, unlike the four-byte values in the groups after
    // them.
    b += QByteArray(16, '\0');                           // row weights
    b += QByteArray(32, '\0');                           // enabled
    b += QByteArray(32, '\0');                           // content types
    for (int i = 0; i < 8; ++i) b += hex("FFFEFF00");    // row texts
    // Five groups of eight four-byte values: 5 x 8 x 4 = 160.
    b += QByteArray(160, '\0');                          // speed, effect, overlay, flag 1, flag 2
    return b;
}

LogoSettings tahomaLogo()
{
    LogoSettings logo;
    logo.faceName = "Tahoma";
    return logo;
}

TEST(ProjectFile, ANewProjectIs348BytesAsWorkedOutByHand)
{
    const QByteArray bytes = saveProject(Project(), tahomaLogo());
    ASSERT_EQ(bytes.size(), 348);
    EXPECT_EQ(bytes.toHex(' '), newProjectBytes().toHex(' '));

    Project loaded;
    // A value other than the default 3 shows that loading really overwrites the field.
    loaded.brightness = 5;
    LogoSettings logo;
    ASSERT_TRUE(loadProject(newProjectBytes(), loaded, logo));
    EXPECT_EQ(loaded, Project());
    EXPECT_EQ(logo, tahomaLogo());
}

TEST(ProjectFile, RowValuesLandInTheirItemGroups)
{
    Project s;
    s.pixelHeight = 12;
    s.rotation = 270;
    s.rows[1].enabled = 1;
    s.rows[1].contentType = 1;
    s.rows[1].content = "a.bmp";
    s.rows[1].speed = 7;
    s.rows[1].effect = 6;
    s.rows[1].overlay = 14;
    s.rows[1].blink = 1;
    s.rows[1].border = 1;
    s.rows[7].fontWeight = 700;
    s.rows[7].contentType = -1;

    // The file is grouped by member, not by row: eight faces, then eight weights, and so on.
    // Setting only rows 1 and 7 makes a value in the wrong slot show up.
    QByteArray want;
    // Rotation 270 is 0x010E, stored as 0E010000.
    want += hex("03000000 0C000000 0E010000 00000000 00000000 00000000");
    want += hex("FFFEFF00 FFFEFF00");
    for (int i = 0; i < 8; ++i) want += hex("FFFEFF00");
    // Fourteen zero bytes pass over the weights of rows 0 to 6; BC02 is 0x02BC = 700 for row 7.
    want += QByteArray(14, '\0') + hex("BC02");
    want += hex("00000000 01000000") + QByteArray(24, '\0');
    // Row 0, row 1, five zero rows in 20 bytes, then row 7 with -1 as FFFFFFFF.
    want += hex("00000000 01000000") + QByteArray(20, '\0') + hex("FFFFFFFF");
    want += hex("FFFEFF00 FFFEFF05 6100 2E00 6200 6D00 7000");
    for (int i = 0; i < 6; ++i) want += hex("FFFEFF00");
    // One pass per group, in file order: row 0 is zero, row 1 holds the value, and 24 bytes cover
    // the other six rows.
    for (const char* value : {"07000000", "06000000", "0E000000", "01000000", "01000000"})
        want += hex("00000000") + hex(value) + QByteArray(24, '\0');

    EXPECT_EQ(saveProject(s, LogoSettings()).toHex(' '), want.toHex(' '));
    Project back;
    LogoSettings logo;
    ASSERT_TRUE(loadProject(want, back, logo));
    EXPECT_EQ(back, s);
}

TEST(Archive, StringLengthForms)
{
    // After the marker FFFEFF a length up to 254 takes one byte. From 255 on, FF announces a
    // 16-bit length, and from 65534 on a further FFFF announces a 32-bit one. 65534 cannot use the
    // 16-bit form because 0xFFFE there belongs to the marker.
    const struct {
        int length;
        const char* prefix;
    } cases[] = {
        {0, "FFFEFF00"},       {254, "FFFEFFFE"},       {255, "FFFEFFFFFF00"},
        {300, "FFFEFFFF2C01"}, {65533, "FFFEFFFFFDFF"}, {65534, "FFFEFFFFFFFFFEFF0000"},
    };
    for (const auto& c : cases) {
        ArchiveWriter w;
        w.writeString(QString(c.length, u'\x4E2D'));
        const QByteArray prefix = hex(c.prefix);
        EXPECT_EQ(w.bytes().left(prefix.size()).toHex(), prefix.toHex()) << c.length;
        EXPECT_EQ(w.bytes().size(), prefix.size() + 2 * c.length) << c.length;
        if (c.length) {
            // U+4E2D has two different bytes, so a swapped byte order would be seen.
            EXPECT_EQ(w.bytes().mid(prefix.size(), 2), hex("2D4E"));
        }
        ArchiveReader r(w.bytes());
        EXPECT_EQ(r.readString(), QString(c.length, u'\x4E2D'));
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(r.position(), w.bytes().size());
    }
}

TEST(Archive, NarrowStringsAreReadInTheNarrowCodePage)
{
    // "abc", then GBK "中文", then a narrow string with a WORD length, then an empty one.
    QByteArray b = hex("03 616263  04 D6D0CEC4  FF0001") + QByteArray(256, 'x') + hex("00");
    ArchiveReader r(b);
    EXPECT_EQ(r.readString(), "abc");
    // The length 04 counts bytes, and GBK uses two for each of these characters.
    EXPECT_EQ(r.readString(), QStringLiteral("中文"));
    EXPECT_EQ(r.readString(), QString(256, u'x'));
    EXPECT_EQ(r.readString(), QString());
    // An empty string is also what a failed read returns, so only ok() tells the two apart.
    EXPECT_TRUE(r.ok());
}

TEST(Archive, MalformedStringsFailWithoutAllocating)
{
    const char* cases[] = {
        "FFFEFF FFFEFF",           // a second marker
        "FFFEFF FFFFFF FFFFFF7F",  // a wide length of two billion characters in a short file
        "FFFFFF FFFFFFFF",         // a narrow DWORD length of four billion bytes
        "FFFEFF 05 4100",          // five characters announced, one present
        "FF",                      // cut inside the length
    };
    for (const char* c : cases) {
        const QByteArray bytes = hex(c);  // the reader views the bytes: they must outlive it
        ArchiveReader r(bytes);
        EXPECT_EQ(r.readString(), QString()) << c;
        EXPECT_FALSE(r.ok()) << c;
    }
}

TEST(ProjectFile, AFileCutAnywhereFailsAndChangesNothing)
{
    Project s;
    s.rows[3].content = "hello";
    s.rows[7].overlay = 13;
    const QByteArray full = saveProject(s, tahomaLogo());

    Project before;
    before.brightness = 1;
    before.rows[0].content = "kept";
    LogoSettings logoBefore;
    logoBefore.content = "kept logo";
    // Starts at 1 because a file of no bytes loads successfully. Each pass takes fresh copies, and
    // even a cut at the last byte must leave them alone, so nothing may be stored before the whole
    // file has been read.
    for (qsizetype cut = 1; cut < full.size(); ++cut) {
        Project state = before;
        LogoSettings logo = logoBefore;
        ASSERT_FALSE(loadProject(full.left(cut), state, logo)) << cut;
        ASSERT_EQ(state, before) << cut;
        ASSERT_EQ(logo, logoBefore) << cut;
    }
}

TEST(ProjectFile, EmptyFileChangesNothingAndTrailingBytesAreIgnored)
{
    Project state;
    state.brightness = 4;
    LogoSettings logo = tahomaLogo();
    EXPECT_TRUE(loadProject(QByteArray(), state, logo));
    EXPECT_EQ(state.brightness, 4);

    // Reading ends after the 348 bytes of the project; what follows is no error.
    ASSERT_TRUE(loadProject(newProjectBytes() + "trailing", state, logo));
    EXPECT_EQ(state, Project());
}

TEST(ProjectFile, OutOfRangeValuesAreKeptAsTheFileHoldsThem)
{
    QByteArray b = newProjectBytes();
    b.replace(4, 4, hex("FFFFFFFF"));  // pixel height -1
    b.replace(8, 4, hex("2D000000"));  // rotation 45
    Project s;
    LogoSettings logo;
    ASSERT_TRUE(loadProject(b, s, logo));
    EXPECT_EQ(s.pixelHeight, -1);
    EXPECT_EQ(s.rotation, 45);
    // Loading does not normalise, so saving gives back the same bytes, odd values included.
    EXPECT_EQ(saveProject(s, logo), b);
}

class ProjectFileOnDisk : public TempDirTest {};

TEST_F(ProjectFileOnDisk, SaveReplacesTheOldFileWhole)
{
    const QString p = path("p.zt4");
    // The old file is longer than the new 348 bytes, so any leftover tail would show in the
    // comparison.
    writeAll(p, QByteArray(5000, 'z'));
    UserMessage error;
    ASSERT_TRUE(writeProjectFile(p, Project(), tahomaLogo(), &error)) << error.detail.toStdString();
    EXPECT_EQ(readAll(p), newProjectBytes());
    // The project must be the only file left: no temporary or backup copy stays beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"p.zt4"});
}

TEST_F(ProjectFileOnDisk, FailuresAreReportedWithTheFrameworkTexts)
{
    UserMessage error;
    EXPECT_FALSE(writeProjectFile(path("missing/p.zt4"), Project(), LogoSettings(), &error));
    EXPECT_TRUE(messageText(QString(), error).startsWith("Failed to save document.\n\n")) << error.detail.toStdString();

    // 100 bytes end inside the enabled flags, which occupy bytes 92 to 123.
    writeAll(path("cut.zt4"), newProjectBytes().left(100));
    Project s;
    LogoSettings logo;
    EXPECT_FALSE(readProjectFile(path("cut.zt4"), s, logo, &error));
    EXPECT_EQ(error.key, MessageKey::ProjectUnreadable);
    EXPECT_TRUE(messageText(QString(), error).startsWith("Unexpected file format.")) << error.detail.toStdString();
    // A file that cannot be opened gets a different key from one that opens but does not parse.
    EXPECT_FALSE(readProjectFile(path("absent.zt4"), s, logo, &error));
    EXPECT_EQ(error.key, MessageKey::FileNotRead);
    EXPECT_TRUE(messageText(QString(), error).contains("absent.zt4"));
}

}  // namespace
