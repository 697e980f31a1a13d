// Inputs far larger than any real one are refused by their size, with the limit in the message,
// before they are read: the command ends at once and its memory stays small.
#include "tests/CliRunner.h"
#include "tests/TestSupport.h"

#include <QFile>

namespace {

class LimitsTest : public TempDirTest {};

// A file of the given size that takes no room on the disk.
QString sparseFile(const QString& path, qint64 size)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.resize(size);
    return path;
}

TEST_F(LimitsTest, OversizedInputsAreRefusedByTheirSize)
{
    const QString settings = useSettings("[CONFIGURATION]\nTIMEOUT=100\n");
    const QString project = LUCEBOX_SOURCE_DIR "/examples/welcome.zt4";
    const struct {
        const char* name;
        QStringList args;
        const char* limit;
    } cases[] = {
        {"a ports file of 100 MB",
         {"download", project, "--ports-file", sparseFile(path("ports.txt"), 100'000'000)},
         "1 MiB"},
        {"a ports file that never ends", {"download", project, "--ports-file", "/dev/zero"}, "1 MiB"},
        {"a project of 30 MB", {"info", sparseFile(path("big.zt4"), 30'000'000)}, "4 MiB"},
        {"a project's JSON of 200 MB",
         {"import", sparseFile(path("big.json"), 200'000'000), "--out", path("out.zt4")},
         "16 MiB"},
    };
    for (const auto& c : cases) {
        const CliResult r = runCli(QStringList{"--settings", settings} + c.args);
        EXPECT_EQ(r.exitCode, 3) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.limit)) << c.name << ": " << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path("out.zt4")));
}

}  // namespace
