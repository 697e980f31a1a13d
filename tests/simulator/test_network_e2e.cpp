// Signs on the network, through real serial servers on loopback: ser2net in raw TCP mode and in
// Telnet mode with RFC 2217 in front of lucebox-display's pseudo-terminal; and the faults a
// network adds, each ending with its documented result in bounded time.
#include "core/project/ProjectFile.h"
#include "core/render/SignImageBuilder.h"
#include "tests/CliRunner.h"
#include "tests/TestSupport.h"
#include "tests/render/BmpWriter.h"
#include "tests/simulator/SimulatorProcess.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A port on loopback that nothing listens on (bound and released at once).
// ser2net started for a test with a configuration of its own, ended with the test.
class Ser2net {
public:
    Ser2net(const QString& folder, const QString& accepter, const QString& device, const QString& lineSettings)
        : Ser2net(folder, QStringLiteral("%YAML 1.1\n---\nconnection: &sign\n"
                                         "    accepter: %1\n"
                                         "    enable: on\n"
                                         "    connector: serialdev,%2,%3,local\n")
                              .arg(accepter, device, lineSettings)
                              .toUtf8())
    {}
    // With a whole configuration of the test's.
    Ser2net(const QString& folder, const QByteArray& yaml)
    {
        // The configuration and the pid file have fixed names, so two servers at once need two
        // folders.
        const QString config = folder + "/ser2net.yaml";
        writeAll(config, yaml);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // With folders given, findExecutable looks there and not in PATH; SetUp makes the same
        // lookup and skips when it finds nothing. The -n keeps ser2net in the foreground, so
        // m_process is the server itself and terminate() reaches it.
        m_process.start(QStandardPaths::findExecutable("ser2net", {"/usr/sbin", "/sbin", "/usr/bin"}),
                        {"-n", "-c", config, "-P", folder + "/ser2net.pid"});
        // This waits for the process, not for its port: a test must still call waitForListener()
        // before it connects.
        m_process.waitForStarted(5000);
    }
    // Asks first and kills after three seconds. The last wait collects a killed process and
    // returns at once if it has already ended. Tests declare the server after the simulator, so it
    // goes first and lets go of the pseudo-terminal while the sign still exists.
    ~Ser2net()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) m_process.kill();
        m_process.waitForFinished();
    }
    // Empties the buffer: a second call returns just what was printed since the first.
    QByteArray output() { return m_process.readAll(); }

private:
    QProcess m_process;
};

class NetworkTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        useOwnRuntimeFolder();
        // RETRY_TIMES=3 means three attempts in all, so a silent sign costs about three times 100
        // ms. The COMMUNICATION_FAILED text is what the fault tests look for in the error output.
        settings = useSettings("[CONFIGURATION]\nBAUDRATE=19200\nTIMEOUT=100\nRETRY_TIMES=3\n"
                               "[LANGUAGE]\nLANGUAGE_COUNT=1\nLANGUAGE_NAME1=English\n"
                               "[English]\nCOMMUNICATION_FAILED=No answer from the sign.\n");
        // 25 bytes times 16 lines are 400 bytes; at 32 bytes a chunk that is 12 full chunks and
        // one of 16 bytes, long enough for a sign to hang up in the middle.
        saveFile(path("row.bmp"), makeFilledBmp(200, 16, true));  // 25 bytes a line: 13 chunks
        project.rows[0].enabled = 1;
        project.rows[0].contentType = kContentImage;
        project.rows[0].content = "row.bmp";
        writeAll(path("p.zt4"), saveProject(project, LogoSettings()));
        // A skip in SetUp leaves the test body unrun, so the tests below can take ser2net for
        // granted.
        if (QStandardPaths::findExecutable("ser2net", {"/usr/sbin", "/sbin", "/usr/bin"}).isEmpty())
            GTEST_SKIP() << "ser2net is installed by scripts/setup.sh";
    }
    CliResult download(const QString& port)
    {
        return runCli({"--settings", settings, "download", path("p.zt4"), "--port", port});
    }
    // The sign writes its dump on its own time, so this polls for up to 3 s (60 times 50 ms) until
    // the file stops changing. If it never settles, the last text read is parsed, and text that is
    // not JSON gives an empty object. A second sign in a test needs another file name.
    QJsonObject dumpWhenQuiet()
    {
        QByteArray last;
        for (int i = 0; i < 60; ++i) {
            QThread::msleep(50);
            const QByteArray now = readAll(path("dump.json"));
            // Two empty reads are equal too, so without the first condition a dump not yet written
            // would count as settled.
            if (!now.isEmpty() && now == last) break;
            last = now;
        }
        return QJsonDocument::fromJson(last).object();
    }
    // Builds the picture with the host's own image builder and returns it as hex, the form the
    // dump uses. The tests thus check that the bytes survive the transport, not that the drawing
    // is right.
    QString expectedMessageData()
    {
        ProjectRecord record;
        // Copies just the Project part; what ProjectRecord adds keeps its defaults.
        static_cast<Project&>(record) = project;
        // The project names its picture relative to its own folder, but no folder is known here,
        // so the path must be absolute.
        record.rows[0].content = path("row.bmp");
        SignImage image;
        // An ASSERT cannot be used in a function that returns a value; after a failure the
        // comparison in the caller still runs.
        EXPECT_TRUE(buildSignImage(record, LogoImages(), image, nullptr));
        return QString::fromLatin1(image.message.bytes.toHex());
    }

    QString settings;
    Project project;
};

TEST_F(NetworkTest, ADownloadThroughSer2netInRawTcpMode)
{
    SimulatorProcess sim({"--no-register", "--dump", path("dump.json")});
    ASSERT_TRUE(sim.ok());
    const quint16 port = freeLoopbackPort();
    // Raw TCP carries no line settings, so the server's line must already be at BAUDRATE.
    Ser2net server(m_dir.path(), QStringLiteral("tcp,127.0.0.1,%1").arg(port), sim.device(), "19200n81");
    ASSERT_TRUE(waitForListener(port)) << server.output().toStdString();
    const CliResult r = download(QStringLiteral("tcp://127.0.0.1:%1").arg(port));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << server.output().toStdString();
    const QJsonObject dump = dumpWhenQuiet();
    EXPECT_EQ(dump["messageData"].toString(), expectedMessageData());
    EXPECT_EQ(dump["downloads"].toInt(), 1);
}

// The two servers of docs/command-line.md's ser2net.yaml, as written there but for their ports
// and lines (free loopback ports, two simulated signs): a download through each.
TEST_F(NetworkTest, TheDocumentedSer2netConfigurationServesBothKinds)
{
    const QByteArray page = readAll(LUCEBOX_SOURCE_DIR "/docs/command-line.md");
    const qsizetype open = page.indexOf("```yaml\n%YAML");
    // The opening fence and its newline are 8 characters, so the search from open + 7 cannot find
    // that fence again, and the YAML itself starts at open + 8.
    const qsizetype close = page.indexOf("```", open + 7);
    ASSERT_TRUE(open >= 0 && close > open) << "docs/command-line.md lacks its ser2net.yaml";
    QByteArray yaml = page.mid(open + 8, close - open - 8);
    ASSERT_TRUE(yaml.contains("chardelay: false")) << yaml.toStdString();
    SimulatorProcess raw({"--no-register", "--dump", path("raw.json")});
    SimulatorProcess rfc({"--no-register", "--dump", path("dump.json")});
    ASSERT_TRUE(raw.ok() && rfc.ok());
    const quint16 rawPort = freeLoopbackPort(), rfcPort = freeLoopbackPort();
    // Each replacement edits yaml in place and does nothing when its text is absent. If the page
    // changes its ports, the server listens elsewhere and the wait below fails.
    yaml.replace("accepter: tcp,4001", "accepter: tcp,127.0.0.1," + QByteArray::number(rawPort))
        .replace("tcp,4002", "tcp,127.0.0.1," + QByteArray::number(rfcPort))
        .replace("/dev/ttyUSB0", raw.device().toUtf8())
        .replace("/dev/ttyUSB1", rfc.device().toUtf8())
        .replace("9600n81", "19200n81");  // the raw server's line is the sign's own speed
    Ser2net server(m_dir.path(), yaml);
    ASSERT_TRUE(waitForListener(rawPort) && waitForListener(rfcPort))
        << yaml.toStdString() << server.output().toStdString();
    const CliResult overRaw = download(QStringLiteral("tcp://127.0.0.1:%1").arg(rawPort));
    ASSERT_EQ(overRaw.exitCode, 0) << overRaw.err.toStdString() << server.output().toStdString();
    const CliResult overRfc = download(QStringLiteral("rfc2217://127.0.0.1:%1").arg(rfcPort));
    ASSERT_EQ(overRfc.exitCode, 0) << overRfc.err.toStdString() << server.output().toStdString();
    EXPECT_EQ(dumpWhenQuiet()["messageData"].toString(), expectedMessageData());
    // Read without polling: this download ended before the second one began, which gave the sign
    // time to write.
    EXPECT_EQ(QJsonDocument::fromJson(readAll(path("raw.json"))).object()["messageData"].toString(),
              expectedMessageData());
}

TEST_F(NetworkTest, ADownloadThroughSer2netWithRfc2217SetsTheLine)
{
    SimulatorProcess sim({"--no-register", "--dump", path("dump.json")});
    ASSERT_TRUE(sim.ok());
    const quint16 port = freeLoopbackPort();
    // The server's line starts at 9600 baud with two stop bits; the host asks for BAUDRATE
    // (19200), 8 data bits, no parity and one stop bit.
    Ser2net server(m_dir.path(), QStringLiteral("telnet(rfc2217),tcp,127.0.0.1,%1").arg(port), sim.device(), "9600n82");
    ASSERT_TRUE(waitForListener(port)) << server.output().toStdString();
    const CliResult r = download(QStringLiteral("rfc2217://127.0.0.1:%1").arg(port));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << server.output().toStdString();
    const QJsonObject dump = dumpWhenQuiet();
    EXPECT_EQ(dump["messageData"].toString(), expectedMessageData());
    // The settings reached the server's side of the line (a pseudo-terminal keeps speed and stop
    // bits; it always carries 8 data bits without parity).
    EXPECT_EQ(dump["line"].toObject()["baud"].toInt(), 19200)
        << QJsonDocument(dump["line"].toObject()).toJson().toStdString();
    EXPECT_EQ(dump["line"].toObject()["stopBits"].toInt(), 1);
}

TEST_F(NetworkTest, FaultsEndWithTheirResultInBoundedTime)
{
    // A server that accepts and never answers.
    QTcpServer silent;
    // The system completes connections for a listening socket by itself, so the host gets
    // connected though nothing here reads or writes.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    // A sign that hangs up in the middle of the transfer.
    SimulatorProcess hangsUp({"--listen", "127.0.0.1:0", "--hang-up-after", "5"});
    ASSERT_TRUE(hangsUp.ok());
    // Exit code 1 stands for a link that opened but whose sign failed, 4 for a port that could not
    // be opened; an unanswered Telnet offer counts as the latter.
    const struct {
        const char* name;
        QString port;
        int exitCode;
        const char* message;
    } cases[] = {
        {"never answers", QStringLiteral("tcp://127.0.0.1:%1").arg(silent.serverPort()), 1, "No answer from the sign."},
        {"closes mid-transfer", hangsUp.device(), 1, "No answer from the sign."},
        {"refuses", QStringLiteral("tcp://127.0.0.1:%1").arg(freeLoopbackPort()), 4, "Connection refused"},
        {"Telnet that never answers its offer", QStringLiteral("rfc2217://127.0.0.1:%1").arg(silent.serverPort()), 4,
         "did not answer the offer of COM-port control"},
        {"no such address", "tcp://127.0.0.1", 4, "the port number is missing"},
    };
    for (const auto& c : cases) {
        QElapsedTimer clock;
        clock.start();
        const CliResult r = download(c.port);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << c.name << ": " << r.err.toStdString();
        // The time includes starting the program, hence the wide margin over the configured
        // timeouts.
        EXPECT_LT(clock.elapsed(), 10000) << c.name;
    }
}

TEST_F(NetworkTest, AConnectionThatCannotBeMadeGivesUpAfterItsTime)
{
    // A listener whose queue is full drops further connection requests: connecting would wait
    // forever, and gives up after five seconds.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so bind picks a free one and getsockname reads back which.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const quint16 port = ntohs(address.sin_port);
    // The sockets must outlive the download: their pending connections are what keeps the queue
    // full.
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, port);
        // The result is ignored on purpose, since the fillers that find the queue full are
        // expected to time out.
        fillers.back()->waitForConnected(200);
    }
    QElapsedTimer clock;
    clock.start();
    // The listener stays open until this returns; once closed it would refuse at once, which is a
    // different error.
    const CliResult r = download(QStringLiteral("tcp://127.0.0.1:%1").arg(port));
    ::close(fd);
    EXPECT_EQ(r.exitCode, 4) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("took longer than 5 s")) << r.err.toStdString();
    EXPECT_LT(clock.elapsed(), 9000);
}

TEST_F(NetworkTest, OneProjectToManySignsAtOnce)
{
    // This sign registers itself, since the test addresses it by its registered link; the other
    // two are reached by device.
    SimulatorProcess a({"--display-name", "Shop", "--dump", path("a.json")});
    SimulatorProcess b({"--listen", "127.0.0.1:0", "--dump", path("b.json")});
    SimulatorProcess c({"--no-register", "--silent-on", "2"});
    ASSERT_TRUE(a.ok() && b.ok() && c.ok());
    // The comment and the blank line must not count as ports: two ports here and two on the
    // command line make the four results below.
    writeAll(path("ports.txt"), ("# the signs of the hall\n" + b.device() + "\n\n" + c.device() + "\n").toUtf8());
    // The file stands between the two --port options, so the order of the results shows that it is
    // read last whatever its place.
    const CliResult r = runCli({"--settings", settings, "download", path("p.zt4"), "--port", a.registeredLink(),
                                "--ports-file", path("ports.txt"), "--port", "/dev/absent-tty", "--json"});
    EXPECT_EQ(r.exitCode, 4) << "the worst status: a port that cannot be opened\n" << r.err.toStdString();
    const QJsonArray results = QJsonDocument::fromJson(r.out).array();
    ASSERT_EQ(results.size(), 4) << r.out.toStdString();
    QStringList seen;
    for (const QJsonValue& v : results) {
        const QJsonObject o = v.toObject();
        seen << o["sign"].toString() + "=" + o["result"].toString();
        // A port that never opened has sent no frames, so the added 1 lets its zero pass; the
        // other results need at least one frame.
        EXPECT_GT(o["frames"].toInt() + (o["result"].toString() == "no port" ? 1 : 0), 0);
    }
    // Every --port first, then the file's ports.
    EXPECT_EQ(seen, (QStringList{"Shop=ok", "/dev/absent-tty=no port", b.device() + "=ok", c.device() + "=no reply"}));
    EXPECT_EQ(results[3].toObject()["retries"].toInt(), 2) << "three attempts at command 2";
    // dumpWhenQuiet() reads dump.json alone, so these two files are polled here, for up to 3 s
    // each. This comes before the second run, which downloads to the first sign again.
    for (const char* dump : {"a.json", "b.json"}) {
        QByteArray text;
        for (int i = 0; i < 60 && !text.contains("\"downloads\": 1"); ++i) {
            QThread::msleep(50);
            text = readAll(path(dump));
        }
        EXPECT_EQ(QJsonDocument::fromJson(text).object()["messageData"].toString(), expectedMessageData()) << dump;
    }

    // The table for people: a line a sign, and why the failed ones failed.
    const CliResult table =
        runCli({"--settings", settings, "download", path("p.zt4"), "--port", a.registeredLink(), "--port", c.device()});
    // Without the absent port the worst result is the silent sign's, so the status falls from 4 to
    // 1.
    EXPECT_EQ(table.exitCode, 1);
    EXPECT_TRUE(table.out.startsWith("SIGN")) << table.out.toStdString();
    EXPECT_TRUE(table.out.contains("Shop")) << table.out.toStdString();
    // Reasons go to the error output under the port's name, apart from the table.
    EXPECT_TRUE(table.err.contains(c.device().toUtf8() + ": No answer from the sign.")) << table.err.toStdString();
}

}  // namespace
