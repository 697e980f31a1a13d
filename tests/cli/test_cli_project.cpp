/*
 * Takes projects through info, which prints them as JSON, and import, which turns JSON back into a
 * project file. One test compares the bytes after the whole round trip; the other feeds both
 * commands damaged, missing or oversized input and wrong arguments, and checks the exit status and
 * message.
 */
#include "core/project/ProjectFile.h"
#include "tests/CliRunner.h"
#include "tests/TestSupport.h"

namespace {

class CliProjectTest : public TempDirTest {};

TEST_F(CliProjectTest, InfoThenImportGivesTheSameBytes)
{
    Project s;
    s.pixelHeight = 12;
    s.rotation = 90;
    s.brightness = -2;  // out of range values travel unchanged
    s.rows[0].enabled = 5;
    // A lone surrogate has no valid UTF-8 form, so the JSON must carry it in some other way to
    // bring it back.
    s.rows[0].content = QStringLiteral("Grüße 你好 & \"quoted\"\n\t") + QChar(0xD800);  // a lone surrogate too
    s.rows[0].fontFace = "DejaVu Sans";
    s.rows[0].fontWeight = 65535;
    s.rows[2].contentType = -1;
    // Longer than a length of one byte could count.
    s.rows[2].content = QString(300, u'x');
    s.rows[5].overlay = 15;
    LogoSettings logo;
    // The logo settings are saved in the same file as the rows, so they have to survive the trip
    // too.
    logo.isImage = 1;
    logo.content = "/tmp/logo.bmp";
    logo.faceName = "Tahoma";
    const QByteArray original = saveProject(s, logo);
    writeAll(path("in.zt4"), original);

    const CliResult info = runCli({"info", path("in.zt4")});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains("\"pixelHeight\": 12"));
    // The output goes on untouched: what info prints must be what import accepts.
    writeAll(path("p.json"), info.out);

    const CliResult import = runCli({"import", path("p.json"), "--out", path("out.zt4")});
    ASSERT_EQ(import.exitCode, 0) << import.err.toStdString();
    EXPECT_EQ(readAll(path("out.zt4")).toHex(), original.toHex());
}

TEST_F(CliProjectTest, ExitStatusesForBadInput)
{
    // Only the first 50 bytes are kept, so the file ends too early.
    writeAll(path("cut.zt4"), saveProject(Project(), LogoSettings()).left(50));
    writeAll(path("bad.json"), "{\"rows\": [{\"speed\": \"fast\"}]}");
    // A text of 3 million characters makes a project of 6 MB, more than a project is read.
    writeAll(path("huge.json"), "{\"rows\": [{\"content\": \"" + QByteArray(3'000'000, 'x') + "\"}]}");
    const struct {
        QStringList args;
        // 3 is for input that cannot be read or used, 2 for a wrong command line.
        int exitCode;
        const char* message;
    } cases[] = {
        {{"info", path("cut.zt4")}, 3, "Unexpected file format."},
        {{"info", path("absent.zt4")}, 3, "absent.zt4"},
        {{"import", path("bad.json"), "--out", path("x.zt4")}, 3, "rows[0].speed"},
        {{"import", path("huge.json"), "--out", path("x.zt4")}, 3, "larger than the program reads"},
        {{"info"}, 2, "usage"},
        {{"import", path("bad.json")}, 2, "usage"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"info", "--bogus", path("cut.zt4")}, 2, "Unknown option"},
    };
    for (const auto& c : cases) {
        const CliResult r = runCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    // Both refused imports named this file, and neither may leave one behind.
    EXPECT_FALSE(QFile::exists(path("x.zt4")));
}

}  // namespace
