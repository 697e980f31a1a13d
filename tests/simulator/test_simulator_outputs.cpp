// Where lucebox-display writes (its log, its dump): never through a link, into a file of another
// user's or into a FIFO, and every refused or failed output said on stderr.
#include "tests/TestSupport.h"
#include "tests/simulator/SimulatorProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class SimulatorOutputsTest : public TempDirTest {};

TEST_F(SimulatorOutputsTest, ALogThatIsNotTheUsersOwnFileIsRefused)
{
    writeAll(path("target"), "someone's file\n");
    ASSERT_TRUE(QFile::link(path("target"), path("link.log")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.log")).constData(), 0666), 0);
    writeAll(path("his.log"), "his\n");
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(path("his.log")).constData(), 65534, 65534), 0);
    }
    const struct {
        QString log;
        const char* reason;
        bool needsRoot;
    } cases[] = {
        {path("link.log"), "symbolic link", false},
        {path("fifo.log"), "not a regular file", false},
        {path("his.log"), "belongs to another user", true},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && !root) continue;
        QProcess display;
        display.start(QStringLiteral(LUCEBOX_DISPLAY), {"--headless", "--no-register", "--log", c.log});
        ASSERT_TRUE(display.waitForFinished(10000)) << c.log.toStdString();  // a FIFO does not hang it
        EXPECT_EQ(display.exitCode(), 1) << c.log.toStdString();
        EXPECT_TRUE(display.readAllStandardError().contains(c.reason)) << c.log.toStdString();
    }
    EXPECT_EQ(readAll(path("target")), "someone's file\n");
    EXPECT_EQ(readAll(path("his.log")), "his\n");
}

TEST_F(SimulatorOutputsTest, ADumpThatCannotBeWrittenIsSaid)
{
    // The dump's folder does not exist: every write fails, and the reason is said (once).
    SimulatorProcess display({"--no-register", "--dump", path("nowhere/dump.json")});
    ASSERT_TRUE(display.ok());
    QByteArray errors;
    for (int i = 0; i < 50 && !errors.contains("could not be written"); ++i) errors = display.errors();
    EXPECT_TRUE(errors.contains(QFile::encodeName(path("nowhere/dump.json")) + " could not be written"))
        << errors.toStdString();
}

}  // namespace
