/*
 * Runs the command line's export and render on small picture projects and checks the files they
 * write or the refusal they give. A test builds a Project in memory, project() saves it as p.zt4
 * beside the bitmaps, and run() calls the command with the fixture's settings. The settings carry
 * a small message catalogue, so a refusal can be traced to its text there.
 */
#include "core/project/ProjectFile.h"
#include "tests/CliRunner.h"
#include "tests/TestSupport.h"
#include "tests/render/BmpWriter.h"

#include <QImage>

namespace {

class CliContentTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        settings = useSettings("[LANGUAGE]\nLANGUAGE_COUNT=1\nLANGUAGE_INDEX=0\nLANGUAGE_NAME1=Test\n"
                               "[Test]\nLOGO_INVALID=No logo here!\nEXCEED_ITEM_LIMIT=Row %d %s is 100%% too long\n");
        // Pictures beside the project, named relative to it.
        saveFile(path("wide.bmp"), makeFilledBmp(24, 16, true));
        // At one bit a dot, 24 dots take 3 bytes a line and 8 dots take 1, so the two rows can be
        // told apart in the exported sizes.
        saveFile(path("tall.bmp"), makeFilledBmp(8, 16, true));
    }
    QString project(const Project& s, const LogoSettings& logo = LogoSettings())
    {
        // The name is fixed, so each call replaces the project before it; a saved project has to
        // be used before the next is made.
        const QString p = path("p.zt4");
        writeAll(p, saveProject(s, logo));
        return p;
    }
    static Project twoPictureRows()
    {
        Project s;
        // Row 1 stays disabled between the two, which shows that rows keep their places.
        for (int row : {0, 2}) {
            s.rows[row].enabled = 1;
            s.rows[row].contentType = kContentImage;
        }
        s.rows[0].content = "wide.bmp";
        s.rows[2].content = "tall.bmp";
        return s;
    }
    CliResult run(QStringList args) { return runCli(QStringList{"--settings", settings} + args); }

    QString settings;
};

TEST_F(CliContentTest, ExportWritesCodeBinWithPicturesFoundBesideTheProject)
{
    const CliResult r = run({"export", project(twoPictureRows()), "--out", m_dir.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray bin = readAll(path("code.bin"));
    // The pictures follow 175 bytes: 16 lines of 3 + 1 bytes, 64 in all.
    ASSERT_EQ(bin.size(), 175 + 16 * 4);
    // Two bytes a row, high byte first, give the width in bytes: 3 for row 0, 0 for the disabled
    // row 1, 1 for row 2.
    EXPECT_EQ(bin.mid(24, 16).toHex(), "00030000000100000000000000000000");
    // A lit dot is a 0 bit, so filled pictures give zero bytes.
    EXPECT_EQ(bin.mid(175, 4), QByteArray(4, '\0'));
}

TEST_F(CliContentTest, RefusalsCarryTheCatalogueText)
{
    Project logoRow = twoPictureRows();
    logoRow.rows[0].overlay = 13;
    Project tooLong = twoPictureRows();
    saveFile(path("huge.bmp"), makeFilledBmp(2100, 1, true));
    tooLong.rows[0].content = "huge.bmp";

    const struct {
        // The state is held here and saved only in the loop, because the cases share one file
        // name.
        Project state;
        QStringList extra;
        int exitCode;
        const char* message;
    } cases[] = {
        {logoRow, {"export", "--out", m_dir.path()}, 3, "No logo here!"},
        {tooLong, {"export", "--out", m_dir.path()}, 3, "Row 1 %s is 100% too long"},
        {twoPictureRows(), {"export", "--out", path("missing")}, 3, "code.bin could not be written in the folder"},
        {twoPictureRows(), {"export", "--out", ""}, 2, "--out names the folder"},
        {Project(), {"render", "--out", path("x.png")}, 3, "There is nothing to send"},
        {twoPictureRows(), {"render", "--out", path("x.png"), "--row", "9"}, 2, "--row"},
        {twoPictureRows(), {"render", "--out", path("no/such/dir/x.png")}, 3, "could not be written"},
    };
    for (const auto& c : cases) {
        // The project's path goes between the command and its options.
        QStringList args = {c.extra[0], project(c.state)};
        args += c.extra.mid(1);
        const CliResult r = run(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message;
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("QStandardPaths")) << r.err.toStdString();
    }
}

TEST_F(CliContentTest, RenderPaintsTheDotsOfOneRowOrAll)
{
    const QString p = project(twoPictureRows());
    CliResult r = run({"render", p, "--out", path("all.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // 32 dot columns by 16 lines, dot for dot with one-pixel gaps as in the preview.
    EXPECT_EQ(QImage(path("all.png")).size(), QSize(32 * 2 - 1, 16 * 2 - 1));

    // Rows count from 1 here, so 3 is rows[2], the picture 8 dots wide.
    r = run({"render", p, "--out", path("row3.png"), "--row", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QImage row3(path("row3.png"));
    EXPECT_EQ(row3.size(), QSize(8 * 2 - 1, 16 * 2 - 1));
    EXPECT_EQ(row3.pixel(0, 0), qRgb(0, 255, 0));   // a lit dot
    EXPECT_EQ(row3.pixel(1, 1), qRgb(16, 16, 16));  // the gap
}

}  // namespace
