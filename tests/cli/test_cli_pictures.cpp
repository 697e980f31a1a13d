// A picture that cannot be used is named with its row and its reason on stderr; the row is sent
// empty as before, and --strict makes it a failure that writes nothing. PNG pictures are read.
#include "core/project/ProjectFile.h"
#include "tests/CliRunner.h"
#include "tests/TestSupport.h"
#include "tests/render/BmpWriter.h"

#include <QDir>
#include <QImage>

namespace {

class PicturesTest : public TempDirTest {
protected:
    // A project whose row 1 is a picture (and row 2 a text when withText).
    QString project(const QString& name, const QString& picture, bool withText)
    {
        Project p;
        p.rows[0].enabled = 1;
        p.rows[0].contentType = kContentImage;
        p.rows[0].content = picture;
        if (withText) {
            p.rows[1].enabled = 1;
            p.rows[1].content = "Hi";
        }
        return saveFile(path(name), saveProject(p, LogoSettings()));
    }
};

TEST_F(PicturesTest, AnUnusablePictureIsSaidAndStrictFailsWithoutWriting)
{
    const QString settings = useSettings("[CONFIGURATION]\nTIMEOUT=100\n");
    saveFile(path("notes.bmp"), "not a picture\n");
    QDir(m_dir.path()).mkpath("out");
    struct Case {
        const char* picture;
        const char* said;
    };
    const Case cases[] = {
        {"nothere.bmp", "Row 1: nothere.bmp does not exist."},
        {"notes.bmp", "Row 1: notes.bmp is not a BMP, PNG, JPEG or GIF picture."},
    };
    for (const Case& c : cases) {
        const QString zt4 = project("p.zt4", c.picture, true);
        saveFile(path("out/code.bin"), "the old image");
        const QStringList commands[] = {
            {"export", zt4, "--out", path("out")},
            {"render", zt4, "--out", path("out/p.png")},
            {"download", zt4, "--port", path("no-such-port")},
        };
        for (const QStringList& command : commands) {
            const CliResult strict = runCli(QStringList{"--settings", settings} + command + QStringList{"--strict"});
            EXPECT_EQ(strict.exitCode, 3) << c.picture << " " << command[0].toStdString();
            EXPECT_EQ(strict.err.trimmed(), c.said) << command[0].toStdString();
        }
        EXPECT_EQ(readAll(path("out/code.bin")), "the old image");
        EXPECT_FALSE(QFile::exists(path("out/p.png")));

        // Without --strict the row is sent empty and the reason is still said.
        const CliResult r = runCli({"--settings", settings, "export", zt4, "--out", path("out")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.err.trimmed(), c.said);
        EXPECT_NE(readAll(path("out/code.bin")), "the old image");

        // The project's only row: nothing to send, and why.
        const CliResult alone =
            runCli({"--settings", settings, "export", project("alone.zt4", c.picture, false), "--out", path("out")});
        EXPECT_EQ(alone.exitCode, 3);
        EXPECT_TRUE(alone.err.startsWith(QByteArray(c.said) + "\n")) << alone.err.toStdString();
        EXPECT_TRUE(alone.err.contains("There is nothing to send")) << alone.err.toStdString();
    }
}

TEST_F(PicturesTest, APngRowIsExportedAsItsDots)
{
    const QString settings = useSettings("[CONFIGURATION]\nTIMEOUT=100\n");
    // 8 x 16, white but for a black first column: each line's byte is 0x80 (a lit dot is a 0 bit).
    QImage png(8, 16, QImage::Format_RGB32);
    png.fill(Qt::white);
    for (int y = 0; y < 16; ++y) png.setPixel(0, y, qRgb(0, 0, 0));
    ASSERT_TRUE(png.save(path("sale.png")));
    QDir(m_dir.path()).mkpath("out");
    const CliResult r =
        runCli({"--settings", settings, "export", project("png.zt4", "sale.png", false), "--out", path("out")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const QByteArray bin = readAll(path("out/code.bin"));
    ASSERT_EQ(bin.size(), 175 + 16);
    EXPECT_EQ(bin.mid(175), QByteArray(16, char(0x80)));
}

}  // namespace
