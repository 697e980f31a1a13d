/*
 * Runs lucebox-cli against PtyPeer objects, which take the sign's end of the line, record the
 * frames they get and answer or stay silent as a callback decides. The fixture writes the
 * settings, a project with one picture row and an empty project, and run() puts the settings in
 * front of a command's arguments. The tests then compare the exit status, stderr and the order of
 * the commands a peer recorded.
 */
#include "core/project/ProjectFile.h"
#include "tests/CliRunner.h"
#include "tests/TestSupport.h"
#include "tests/link/PtyPeer.h"
#include "tests/render/BmpWriter.h"

#include <QProcess>
#include <QThread>

#include <csignal>

namespace {

class CliTransferTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        writeSettings("RETRY_TIMES=2\n");
        Project s;
        s.rows[0].enabled = 1;
        s.rows[0].contentType = kContentImage;
        s.rows[0].content = "row.bmp";
        saveFile(path("row.bmp"), makeFilledBmp(16, 16, true));
        writeAll(path("p.zt4"), saveProject(s, LogoSettings()));
        writeAll(path("empty.zt4"), saveProject(Project(), LogoSettings()));
    }
    // The given text lands between the [CONFIGURATION] lines and [LANGUAGE], so it must end in a
    // newline. A later call replaces the settings that run() passes on.
    void writeSettings(const QByteArray& configuration)
    {
        settings = useSettings("[CONFIGURATION]\nSERIAL_PORT=0\nTIMEOUT=50\n" + configuration +
                               "[LANGUAGE]\nLANGUAGE_COUNT=1\nLANGUAGE_NAME1=English\n"
                               "[English]\nCOMMUNICATION_FAILED=The sign is not answering.\n");
    }
    CliResult run(const QStringList& args) { return runCli(QStringList{"--settings", settings} + args); }
    static QList<int> commands(const PtyPeer& peer)
    {
        QList<int> commands;
        for (const PeerFrame& f : peer.frames()) commands << f.command;
        return commands;
    }

    QString settings;
};

TEST_F(CliTransferTest, DownloadAndSendToAPeer)
{
    PtyPeer peer;
    CliResult r = run({"download", path("p.zt4"), "--port", peer.path()});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(commands(peer), (QList<int>{1, 2, 3, 4, 5, 6, 7, 9}));
    EXPECT_TRUE(r.err.isEmpty()) << "no progress bar when stderr is not a terminal: " << r.err.toStdString();

    PtyPeer silent([](int, const PeerFrame&) { return QByteArray(); });
    r = run({"send", path("p.zt4"), "--port", silent.path(), "--trace"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Eight frames, none repeated despite RETRY_TIMES=2: send goes on without answers and ends
    // with 0, where a download to the same silence ends with 1.
    EXPECT_EQ(silent.frames().size(), 8u);
    EXPECT_TRUE(r.err.startsWith("> 01 05 01 5A A5 C3 3C 05\n")) << r.err.toStdString();
}

TEST_F(CliTransferTest, ExitStatuses)
{
    PtyPeer silent([](int, const PeerFrame&) { return QByteArray(); });
    // Silence on command 6 alone still ends a download with 0, while silence from command 1 on
    // ends it with 1.
    PtyPeer quietOn6([](int, const PeerFrame& f) { return f.command == 6 ? QByteArray() : PtyPeer::ack(f.command); });
    PtyPeer ok;
    const struct {
        QStringList args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"download", path("p.zt4")}, 4, "No serial port is selected"},
        {{"download", path("p.zt4"), "--port", "/dev/absent-tty"}, 4, "/dev/absent-tty is not connected."},
        {{"download", path("p.zt4"), "--port", "/dev/null"}, 4, "The port /dev/null cannot be opened."},
        {{"download", path("empty.zt4"), "--port", ok.path()}, 3, "nothing to send"},
        {{"download", path("p.zt4"), "--port", silent.path()}, 1, "The sign is not answering."},
        {{"download", path("p.zt4"), "--port", quietOn6.path()}, 0, ""},
        {{"timesync", "--port", ok.path()}, 0, ""},
        {{"timesync", "--port", silent.path()}, 1, "The sign is not answering."},
        {{"download", path("absent.zt4"), "--port", ok.path()}, 3, "absent.zt4"},
        {{"download", "--port", ok.path()}, 2, "usage"},
    };
    for (const auto& c : cases) {
        const CliResult r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    EXPECT_EQ(commands(quietOn6), (QList<int>{1, 2, 3, 4, 5, 6, 6}));  // two attempts, then a quiet end
    // Four cases name this peer, but the empty project, the absent file and the missing argument
    // end before a frame goes out, so only the 9 of timesync arrives.
    EXPECT_EQ(commands(ok), (QList<int>{9}));
}

TEST_F(CliTransferTest, CtrlCStopsUnlimitedRetries)
{
    writeSettings("RETRY_TIMES=0\n");
    PtyPeer silent([](int, const PeerFrame&) { return QByteArray(); });
    QProcess cli;
    // Started directly and not through run(), as the signal has to reach the process while it is
    // still retrying.
    cli.start(cliProgram(), {"--settings", settings, "download", path("p.zt4"), "--port", silent.path()});
    ASSERT_TRUE(cli.waitForStarted());
    // Waits up to 5 s (500 x 10 ms) for five frames, more than the two attempts that the settings
    // from SetUp allow.
    for (int i = 0; i < 500 && silent.frames().size() < 5; ++i) QThread::msleep(10);
    ASSERT_GE(silent.frames().size(), 5u);
    ::kill(pid_t(cli.processId()), SIGINT);
    ASSERT_TRUE(cli.waitForFinished(10000));
    // 130 is 128 + 2, the shell's convention for an end by SIGINT.
    EXPECT_EQ(cli.exitCode(), 130);
    const std::size_t sent = silent.frames().size();
    // Four timeouts of 50 ms, long enough for a further attempt to show in the count.
    QThread::msleep(200);
    EXPECT_EQ(silent.frames().size(), sent) << "nothing is sent after the stop";
    for (int command : commands(silent)) EXPECT_EQ(command, 1) << "all attempts were command 1";
}

}  // namespace
