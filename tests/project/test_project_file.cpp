#include "core/project/Archive.h"
#include "core/project/ProjectFile.h"
#include "tests/TestSupport.h"

#include <QDir>

namespace {

// A new project saved at once, with the logo face "Tahoma", worked out by hand.
QByteArray NewProjectBytes()
{
    QByteArray b;
    b += Hex("03000000 10000000");                       // brightness 3, pixel height 16
    b += Hex("00000000 00000000 00000000 00000000");     // rotation, logo isImage, bold, italic
    b += Hex("FFFEFF00");                                // logo content ""
    b += Hex("FFFEFF06 5400 6100 6800 6F00 6D00 6100");  // logo face "Tahoma"
    for (int i = 0; i < 8; ++i) b += Hex("FFFEFF00");    // row faces
    b += QByteArray(16, '\0');                           // row weights
    b += QByteArray(32, '\0');                           // enabled
    b += QByteArray(32, '\0');                           // content types
    for (int i = 0; i < 8; ++i) b += Hex("FFFEFF00");    // row texts
    b += QByteArray(160, '\0');                          // speed, effect, overlay, flag 1, flag 2
    return b;
}

LogoSettings TahomaLogo()
{
    LogoSettings logo;
    logo.faceName = "Tahoma";
    return logo;
}

TEST(ProjectFile, ANewProjectIs348BytesAsWorkedOutByHand)
{
    const QByteArray bytes = SaveProject(Project(), TahomaLogo());
    ASSERT_EQ(bytes.size(), 348);
    EXPECT_EQ(bytes.toHex(' '), NewProjectBytes().toHex(' '));

    Project loaded;
    loaded.brightness = 5;
    LogoSettings logo;
    ASSERT_TRUE(LoadProject(NewProjectBytes(), loaded, logo));
    EXPECT_EQ(loaded, Project());
    EXPECT_EQ(logo, TahomaLogo());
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
    s.rows[1].attrFlag1 = 1;
    s.rows[1].attrFlag2 = 1;
    s.rows[7].fontWeight = 700;
    s.rows[7].contentType = -1;

    QByteArray want;
    want += Hex("03000000 0C000000 0E010000 00000000 00000000 00000000");
    want += Hex("FFFEFF00 FFFEFF00");
    for (int i = 0; i < 8; ++i) want += Hex("FFFEFF00");
    want += QByteArray(14, '\0') + Hex("BC02");
    want += Hex("00000000 01000000") + QByteArray(24, '\0');
    want += Hex("00000000 01000000") + QByteArray(20, '\0') + Hex("FFFFFFFF");
    want += Hex("FFFEFF00 FFFEFF05 6100 2E00 6200 6D00 7000");
    for (int i = 0; i < 6; ++i) want += Hex("FFFEFF00");
    for (const char* value : {"07000000", "06000000", "0E000000", "01000000", "01000000"})
        want += Hex("00000000") + Hex(value) + QByteArray(24, '\0');

    EXPECT_EQ(SaveProject(s, LogoSettings()).toHex(' '), want.toHex(' '));
    Project back;
    LogoSettings logo;
    ASSERT_TRUE(LoadProject(want, back, logo));
    EXPECT_EQ(back, s);
}

TEST(Archive, StringLengthForms)
{
    const struct {
        int length;
        const char* prefix;
    } cases[] = {
        {0, "FFFEFF00"},       {254, "FFFEFFFE"},       {255, "FFFEFFFFFF00"},
        {300, "FFFEFFFF2C01"}, {65533, "FFFEFFFFFDFF"}, {65534, "FFFEFFFFFFFFFEFF0000"},
    };
    for (const auto& c : cases) {
        ArchiveWriter w;
        w.WriteString(QString(c.length, u'\x4E2D'));
        const QByteArray prefix = Hex(c.prefix);
        EXPECT_EQ(w.bytes().left(prefix.size()).toHex(), prefix.toHex()) << c.length;
        EXPECT_EQ(w.bytes().size(), prefix.size() + 2 * c.length) << c.length;
        if (c.length) {
            EXPECT_EQ(w.bytes().mid(prefix.size(), 2), Hex("2D4E"));
        }
        ArchiveReader r(w.bytes());
        EXPECT_EQ(r.ReadString(), QString(c.length, u'\x4E2D'));
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(r.position(), w.bytes().size());
    }
}

TEST(Archive, NarrowStringsAreReadInTheNarrowCodePage)
{
    // "abc", then GBK "中文", then a narrow string with a WORD length, then an empty one.
    QByteArray b = Hex("03 616263  04 D6D0CEC4  FF0001") + QByteArray(256, 'x') + Hex("00");
    ArchiveReader r(b);
    EXPECT_EQ(r.ReadString(), "abc");
    EXPECT_EQ(r.ReadString(), QStringLiteral("中文"));
    EXPECT_EQ(r.ReadString(), QString(256, u'x'));
    EXPECT_EQ(r.ReadString(), QString());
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
        const QByteArray bytes = Hex(c);  // the reader views the bytes: they must outlive it
        ArchiveReader r(bytes);
        EXPECT_EQ(r.ReadString(), QString()) << c;
        EXPECT_FALSE(r.ok()) << c;
    }
}

TEST(ProjectFile, AFileCutAnywhereFailsAndChangesNothing)
{
    Project s;
    s.rows[3].content = "hello";
    s.rows[7].overlay = 13;
    const QByteArray full = SaveProject(s, TahomaLogo());

    Project before;
    before.brightness = 1;
    before.rows[0].content = "kept";
    LogoSettings logoBefore;
    logoBefore.content = "kept logo";
    for (qsizetype cut = 1; cut < full.size(); ++cut) {
        Project state = before;
        LogoSettings logo = logoBefore;
        ASSERT_FALSE(LoadProject(full.left(cut), state, logo)) << cut;
        ASSERT_EQ(state, before) << cut;
        ASSERT_EQ(logo, logoBefore) << cut;
    }
}

TEST(ProjectFile, EmptyFileChangesNothingAndTrailingBytesAreIgnored)
{
    Project state;
    state.brightness = 4;
    LogoSettings logo = TahomaLogo();
    EXPECT_TRUE(LoadProject(QByteArray(), state, logo));
    EXPECT_EQ(state.brightness, 4);

    ASSERT_TRUE(LoadProject(NewProjectBytes() + "trailing", state, logo));
    EXPECT_EQ(state, Project());
}

TEST(ProjectFile, OutOfRangeValuesAreKeptAsTheFileHoldsThem)
{
    QByteArray b = NewProjectBytes();
    b.replace(4, 4, Hex("FFFFFFFF"));  // pixel height -1
    b.replace(8, 4, Hex("2D000000"));  // rotation 45
    Project s;
    LogoSettings logo;
    ASSERT_TRUE(LoadProject(b, s, logo));
    EXPECT_EQ(s.pixelHeight, -1);
    EXPECT_EQ(s.rotation, 45);
    EXPECT_EQ(SaveProject(s, logo), b);
}

class ProjectFileOnDisk : public TempDirTest {};

TEST_F(ProjectFileOnDisk, SaveReplacesTheOldFileWhole)
{
    const QString p = path("p.zt4");
    WriteAll(p, QByteArray(5000, 'z'));
    UserMessage error;
    ASSERT_TRUE(WriteProjectFile(p, Project(), TahomaLogo(), &error)) << error.detail.toStdString();
    EXPECT_EQ(ReadAll(p), NewProjectBytes());
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"p.zt4"});
}

TEST_F(ProjectFileOnDisk, FailuresAreReportedWithTheFrameworkTexts)
{
    UserMessage error;
    EXPECT_FALSE(WriteProjectFile(path("missing/p.zt4"), Project(), LogoSettings(), &error));
    EXPECT_TRUE(MessageText(QString(), error).startsWith("Failed to save document.\n\n")) << error.detail.toStdString();

    WriteAll(path("cut.zt4"), NewProjectBytes().left(100));
    Project s;
    LogoSettings logo;
    EXPECT_FALSE(ReadProjectFile(path("cut.zt4"), s, logo, &error));
    EXPECT_EQ(error.key, MessageKey::ProjectUnreadable);
    EXPECT_TRUE(MessageText(QString(), error).startsWith("Unexpected file format.")) << error.detail.toStdString();
    EXPECT_FALSE(ReadProjectFile(path("absent.zt4"), s, logo, &error));
    EXPECT_EQ(error.key, MessageKey::FileNotRead);
    EXPECT_TRUE(MessageText(QString(), error).contains("absent.zt4"));
}

}  // namespace
