// Inputs far larger than any real one are refused by their size, with the limit in the message,
// before they are read: the command ends at once and its memory stays small.
#include "tests/CliRunner.h"
#include "tests/TestSupport.h"
#include "tests/link/PacedPeers.h"
#include "tests/link/PtyPeer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
        {"a ports file that never ends", {"download", project, "--ports-file", "/dev/zero"}, "not a regular file"},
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

namespace {

// Runs lucebox-cli with a limit on its open files.
CliResult runCliWithOpenFiles(const QStringList& args, rlim_t soft, rlim_t hard)
{
    QProcess p;
    p.setChildProcessModifier([soft, hard] {
        const struct rlimit r = {soft, hard};
        ::setrlimit(RLIMIT_NOFILE, &r);
    });
    p.start(cliProgram(), args);
    CliResult r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

TEST_F(LimitsTest, ManySignsAtOnceAreNotCutShortByTheOpenFileLimit)
{
    // Signs that take the connection and never answer: each holds its line for the whole run.
    std::vector<int> listeners;
    QByteArray ports;
    for (int i = 0; i < 80; ++i) {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 4), 0);
        ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        listeners.push_back(listener);
        ports += QStringLiteral("tcp://127.0.0.1:%1\n").arg(ntohs(address.sin_port)).toUtf8();
    }
    writeAll(path("ports.txt"), ports);
    const QString settings = useSettings("[CONFIGURATION]\nTIMEOUT=300\nRETRY_TIMES=1\n");
    const QStringList args = {"--settings", settings, "timesync", "--ports-file", path("ports.txt"), "--json"};

    // A soft limit of 64 under a higher hard one is raised: every sign gets its line and fails
    // for the sign's own reason (no answer), none for want of a file.
    const CliResult raised = runCliWithOpenFiles(args, 64, 4096);
    EXPECT_EQ(raised.exitCode, 1) << raised.err.toStdString();
    EXPECT_FALSE(raised.out.contains("Too many open files")) << raised.out.toStdString();
    EXPECT_EQ(raised.out.count("\"result\": \"no reply\""), 80) << raised.out.toStdString();

    // A hard limit too small for them all is said before any sign is tried.
    const CliResult refused = runCliWithOpenFiles(args, 64, 64);
    EXPECT_EQ(refused.exitCode, 4) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("80 signs")) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("64")) << refused.err.toStdString();
    for (int listener : listeners) ::close(listener);
}

}  // namespace

namespace {

// The most threads a running process had, sampled until it ends.
int peakThreads(QProcess& p)
{
    int peak = 0;
    while (!p.waitForFinished(20)) peak = std::max(peak, threadsOf(p.processId()));
    return peak;
}

TEST_F(LimitsTest, ManySignsShareAFewThreadsAndEachGetsEveryFrame)
{
    // 300 signs paced at 115200 baud: the download to all of them runs side by side, on the
    // threads that open ports and the one that runs the lines, not on a thread a sign.
    constexpr int kSigns = 300;
    PacedPeers peers(kSigns, 115200);
    ASSERT_EQ(peers.paths().size(), kSigns);
    writeAll(path("ports.txt"), peers.paths().join('\n').toLocal8Bit());
    const QString settings = useSettings("[CONFIGURATION]\nBAUDRATE=115200\nTIMEOUT=1000\n");
    const QString project = path("ab.zt4");
    writeTextProject(project, {"AB"});
    // The frames of one download, from one sign alone.
    PacedPeers one(1, 115200);
    ASSERT_EQ(runCli({"--settings", settings, "download", project, "--port", one.paths()[0]}).exitCode, 0);
    const long frames = one.framesAnswered();
    ASSERT_GE(frames, 8);

    QProcess cli;
    cli.start(cliProgram(), {"--settings", settings, "download", project, "--ports-file", path("ports.txt"), "--json"});
    ASSERT_TRUE(cli.waitForStarted());
    const int threads = peakThreads(cli);
    const QByteArray out = cli.readAllStandardOutput();
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(out.count("\"result\": \"ok\""), kSigns);
    EXPECT_EQ(peers.framesAnswered(), frames * kSigns);
    EXPECT_LE(threads, 12) << "threads of the command line with " << kSigns << " signs";
}

}  // namespace

namespace {

TEST_F(LimitsTest, ASignThatNeverAnswersHoldsUpNoOtherSign)
{
    // Ten signs on one line thread; the first stays silent and uses up its attempts (three of a
    // second each), the others are done long before it.
    PacedPeers answering(9, 115200);
    PtyPeer silent([](int, const PeerFrame&) { return QByteArray(); });
    QStringList ports = {silent.path()};
    ports += answering.paths();
    writeAll(path("ports.txt"), ports.join('\n').toLocal8Bit());
    const QString settings = useSettings("[CONFIGURATION]\nBAUDRATE=115200\nTIMEOUT=1000\nRETRY_TIMES=3\n");
    const QString project = path("ab.zt4");
    writeTextProject(project, {"AB"});
    const CliResult r =
        runCli({"--settings", settings, "download", project, "--ports-file", path("ports.txt"), "--json"});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    const QJsonArray signs = QJsonDocument::fromJson(r.out).array();
    ASSERT_EQ(signs.size(), 10) << r.out.toStdString();
    EXPECT_EQ(signs[0][QStringLiteral("result")].toString(), QStringLiteral("no reply"));
    EXPECT_GE(signs[0][QStringLiteral("seconds")].toDouble(), 3.0);
    for (int i = 1; i < 10; ++i) {
        EXPECT_EQ(signs[i][QStringLiteral("result")].toString(), QStringLiteral("ok")) << i;
        EXPECT_LT(signs[i][QStringLiteral("seconds")].toDouble(), 1.0) << i;
    }
}

TEST_F(LimitsTest, AFifoAtAnyDoorIsRefusedAtOnce)
{
    // Opening a FIFO for reading waits for a writer: each door refuses it instead, at once.
    const QString settings = useSettings("[CONFIGURATION]\nTIMEOUT=100\n");
    const QString fifo = path("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString project = LUCEBOX_SOURCE_DIR "/examples/welcome.zt4";
    const QString broker = QStringLiteral("mqtt://127.0.0.1:%1").arg(freeLoopbackPort());
    const struct {
        const char* door;
        QStringList args;
        int exitCode;
    } cases[] = {
        {"info", {"info", fifo}, 3},
        {"export", {"export", fifo, "--out", m_dir.path()}, 3},
        {"render", {"render", fifo, "--out", path("p.png")}, 3},
        {"import", {"import", fifo, "--out", path("p.zt4")}, 3},
        {"--ports-file", {"download", project, "--ports-file", fifo}, 3},
        {"schedule check", {"schedule", "check", fifo}, 3},
        {"--password-file", {"fleet", "--broker", broker, "--user", "u", "--password-file", fifo}, 3},
        {"--ca-file", {"fleet", "--broker", "mqtts://127.0.0.1:1", "--ca-file", fifo}, 4},
        {"--settings", {"info", project}, 2},
    };
    for (const auto& c : cases) {
        const QStringList settingsArgs = QLatin1String(c.door) == QLatin1String("--settings")
                                             ? QStringList{"--settings", fifo}
                                             : QStringList{"--settings", settings};
        const CliResult r = runCli(settingsArgs + c.args, 20000);
        EXPECT_NE(r.err, "lucebox-cli did not finish") << c.door;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.door << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("not a regular file")) << c.door << ": " << r.err.toStdString();
    }
}

}  // namespace
