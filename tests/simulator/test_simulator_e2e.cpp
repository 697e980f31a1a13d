#include "core/link/PortDiscovery.h"
#include "core/project/ProjectFile.h"
#include "core/render/SignImageBuilder.h"
#include "core/sign/PayloadEncoders.h"
#include "tests/CliRunner.h"
#include "tests/TestSupport.h"
#include "tests/render/BmpWriter.h"
#include "tests/simulator/SimulatorProcess.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace {

class SimulatorTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The simulators register in this test's own runtime folder.
        useOwnRuntimeFolder();
        writeSettings("");

        // 16 lines, brightness 4. Row 1: a 20 x 16 picture, its left 10 columns white, move
        // left at speed 5, blinking. Row 3: disabled. Row 4: no content, the logo at the right.
        BmpSpec s;
        s.width = 20;
        s.height = 16;
        s.bitsPerPixel = 8;
        s.palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
        s.pixels.assign(16, std::vector<unsigned>(20, 0));
        for (auto& line : s.pixels) std::fill(line.begin(), line.begin() + 10, 1u);
        saveFile(path("row.bmp"), makeBmp(s));
        saveFile(path("logo.bmp"), makeFilledBmp(16, 16, true));
        project.brightness = 4;
        project.rows[0].enabled = 1;
        project.rows[0].contentType = kContentImage;
        project.rows[0].content = "row.bmp";
        project.rows[0].effect = 2;
        project.rows[0].speed = 4;
        project.rows[0].blink = 1;
        project.rows[2].content = "not sent";
        project.rows[3].enabled = 1;
        project.rows[3].overlay = 14;
        logo.isImage = 1;
        logo.content = "logo.bmp";
        writeAll(path("p.zt4"), saveProject(project, logo));
    }
    void writeSettings(const QByteArray& configuration)
    {
        settings = useSettings("[CONFIGURATION]\nTIMEOUT=100\nRETRY_TIMES=3\n" + configuration +
                               "[LANGUAGE]\nLANGUAGE_COUNT=1\nLANGUAGE_NAME1=English\n"
                               "[English]\nCOMMUNICATION_FAILED=No answer from the sign.\n");
    }
    CliResult cli(const QString& command, const QString& port)
    {
        started = QDateTime::currentDateTime();
        return runCli({"--settings", settings, command, path("p.zt4"), "--port", port});
    }
    // The dump is written once the line has gone quiet: wait until it has been rewritten since the
    // last command began and stays as it is.
    QJsonObject dump()
    {
        QByteArray last;
        for (int i = 0; i < 60; ++i) {
            const QFileInfo info(path("dump.json"));
            if (info.exists() && info.lastModified() >= started.addMSecs(-1)) {
                const QByteArray now = readAll(path("dump.json"));
                if (!now.isEmpty() && now == last) break;
                last = now;
            }
            QThread::msleep(50);
        }
        return QJsonDocument::fromJson(last).object();
    }
    // What the host builds from the project, to hold the sign's memory against.
    SignImage expectedImage()
    {
        ProjectRecord record;
        static_cast<Project&>(record) = project;
        record.rows[0].content = path("row.bmp");
        LogoSettings l = logo;
        l.content = path("logo.bmp");
        SignImage image;
        EXPECT_TRUE(buildSignImage(record, rebuildLogoImages(l), image, nullptr));
        return image;
    }

    Project project;
    LogoSettings logo;
    QString settings;
    QDateTime started;
};

QJsonArray array(const auto& values)
{
    QJsonArray a;
    for (auto v : values) a.append(qint64(v));
    return a;
}

TEST_F(SimulatorTest, ADownloadArrivesWhole)
{
    SimulatorProcess sim({"--dump", path("dump.json"), "--display-name", "Sign A"});
    ASSERT_TRUE(sim.ok()) << sim.output().toStdString();
    const CliResult r = cli("download", sim.device());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    const SignImage want = expectedImage();
    const QJsonObject d = dump();
    EXPECT_EQ(d["mode"].toString(), "download");
    EXPECT_EQ(d["rowLengths"].toArray(), array(want.message.rowLengths));
    EXPECT_EQ(d["rowAttributes"].toArray(), array(want.rowAttributes));
    EXPECT_EQ(d["overlays"].toArray(), array(std::array<int, 8>{0, 0, 0, 14, 0, 0, 0, 0}));
    EXPECT_EQ(d["pixelHeight"].toInt(), 16);
    EXPECT_EQ(d["brightness"].toInt(), 4);
    EXPECT_EQ(d["logoBytesPerLine"].toInt(), 2);
    EXPECT_EQ(d["logoData"].toString(), QString(64, u'0'));
    EXPECT_EQ(d["messageData"].toString().toLatin1(), want.message.bytes.toHex());
    EXPECT_EQ(d["messageData"].toString().left(6), "003fff");  // 10 lit columns, 6 dark, 8 dark
    EXPECT_FALSE(d["clock"].toString().isEmpty());
    const QJsonObject row1 = d["rows"].toArray()[0].toObject();
    EXPECT_EQ(row1["effect"].toInt(), 2);
    EXPECT_EQ(row1["speed"].toInt(), 5);
    EXPECT_TRUE(row1["blink"].toBool());
    EXPECT_FALSE(row1["border"].toBool());
}

TEST_F(SimulatorTest, SendMarksTheDownloadAsSend)
{
    SimulatorProcess sim({"--dump", path("dump.json"), "--no-register"});
    ASSERT_TRUE(sim.ok());
    ASSERT_EQ(cli("send", sim.device()).exitCode, 0);
    EXPECT_EQ(dump()["mode"].toString(), "send");
    EXPECT_EQ(dump()["messageData"].toString().toLatin1(), expectedImage().message.bytes.toHex());
}

TEST_F(SimulatorTest, MisbehaviourMeetsTheRetryRules)
{
    const struct {
        QStringList options;
        QByteArray configuration;
        const char* command;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"--drop-every", "3"}, "", "download", 0, ""},
        {{"--corrupt-every", "4"}, "", "download", 0, ""},
        {{"--drop-rate", "0.3", "--seed", "7"}, "RETRY_TIMES=12\n", "download", 0, ""},
        {{"--pace", "9600"}, "", "download", 0, ""},
        // Every reply later than all the attempts together, however loaded the machine is.
        {{"--delay", "1500"}, "", "download", 1, "No answer from the sign."},
        {{"--status", "7", "--status-on", "5"}, "", "download", 1, "No answer from the sign."},
        {{"--silent-on", "6"}, "", "download", 0, ""},
        {{"--silent-on", "6"}, "COMPATIBLE_MODE=0\n", "download", 1, "No answer from the sign."},
        {{"--silent-on", "4"}, "", "send", 0, ""},
        {{"--hang-up-after", "5"}, "", "download", 1, "No answer from the sign."},
    };
    for (const auto& c : cases) {
        writeSettings(c.configuration);
        QFile::remove(path("dump.json"));
        SimulatorProcess sim(QStringList{"--no-register", "--dump", path("dump.json")} + c.options);
        ASSERT_TRUE(sim.ok());
        const CliResult r = cli(c.command, sim.device());
        const std::string name = c.options.join(' ').toStdString() + " " + c.configuration.toStdString();
        EXPECT_EQ(r.exitCode, c.exitCode) << name << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << name << "\n" << r.err.toStdString();
        if (c.exitCode == 0 && c.options.first() != "--silent-on") {
            EXPECT_EQ(dump()["messageData"].toString().toLatin1(), expectedImage().message.bytes.toHex()) << name;
        }
    }
}

TEST_F(SimulatorTest, CompatibleModeEndsAfterCommand5)
{
    SimulatorProcess sim({"--no-register", "--silent-on", "6", "--log", path("log.jsonl")});
    ASSERT_TRUE(sim.ok());
    ASSERT_EQ(cli("download", sim.device()).exitCode, 0);
    QList<int> commands;
    for (const QByteArray& line : readAll(path("log.jsonl")).split('\n'))
        if (!line.isEmpty()) commands << QJsonDocument::fromJson(line).object()["command"].toInt();
    EXPECT_EQ(commands, (QList<int>{1, 2, 3, 4, 4, 5, 6, 6, 6}));
}

TEST_F(SimulatorTest, RegistrationFollowsTheSimulator)
{
    auto listed = [] {
        PortList ports;
        ports.enumerate();
        QStringList names;
        for (const PortEntry& e : ports.entries()) names << e.displayName;
        return names;
    };
    {
        SimulatorProcess first({"--display-name", "Shop window"});
        SimulatorProcess second({"--display-name", "Shop window"});
        ASSERT_TRUE(first.ok() && second.ok());
        EXPECT_TRUE(listed().contains("Shop window"));
        EXPECT_TRUE(listed().contains("Shop window 2"));
        // The listed link leads to the simulator.
        EXPECT_EQ(cli("download", first.registeredLink()).exitCode, 0);
        second.stop();
        EXPECT_FALSE(listed().contains("Shop window 2"));
    }
    EXPECT_FALSE(listed().contains("Shop window"));
}

TEST_F(SimulatorTest, HeadlessShowsTheRowAsDots)
{
    SimulatorProcess sim({"--no-register", "--png", path("png"), "--frames", "3"});
    ASSERT_TRUE(sim.ok());
    ASSERT_EQ(cli("download", sim.device()).exitCode, 0);
    QByteArray out;
    for (int i = 0; i < 50 && !out.contains("Row 4"); ++i) {
        QThread::msleep(50);
        out = sim.output();
    }
    const QByteArray line = QByteArray(10, '#') + QByteArray(14, '.') + '\n';
    EXPECT_TRUE(out.contains("Row 1: 24 columns, move left, speed 5, overlay none, blinking\n" + line))
        << out.toStdString();
    EXPECT_TRUE(out.contains("Row 4: 0 columns, move up, speed 1, overlay logo right")) << out.toStdString();
    const QImage row1(path("png/row-1.png"));
    ASSERT_FALSE(row1.isNull());
    EXPECT_EQ(row1.size(), QSize(24 * 4 - 1, 16 * 4 - 1));
    EXPECT_EQ(row1.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(row1.pixel(12 * 4, 0), qRgb(0, 64, 0));
    EXPECT_TRUE(QFile::exists(path("png/row-1-frame-002.png")));
}

}  // namespace

namespace {

QList<QJsonObject> logLines(const QString& file)
{
    QList<QJsonObject> lines;
    for (const QByteArray& line : readAll(file).split('\n'))
        if (!line.isEmpty()) lines << QJsonDocument::fromJson(line).object();
    return lines;
}

TEST_F(SimulatorTest, EveryBaudRateWorksWithoutARetryAgainstAnExactlyPacedLine)
{
    // A reply waits for its frame to cross the line first: at 1200 baud a 36-byte frame and its
    // reply take 333 ms, more than TIMEOUT, and still no frame is sent twice.
    for (int baud : {1200, 2400, 9600, 115200}) {
        writeSettings(QByteArrayLiteral("BAUDRATE=") + QByteArray::number(baud) + "\nRETRY_TIMES=1\n");
        QFile::remove(path("log.jsonl"));
        SimulatorProcess sim({"--no-register", "--pace", QString::number(baud), "--log", path("log.jsonl")});
        ASSERT_TRUE(sim.ok());
        const CliResult r = cli("download", sim.device());
        EXPECT_EQ(r.exitCode, 0) << baud << " baud: " << r.err.toStdString();
        sim.stop();
        const QList<QJsonObject> log = logLines(path("log.jsonl"));
        QList<int> commands;
        for (const QJsonObject& l : log) commands << l["command"].toInt();
        EXPECT_EQ(commands, (QList<int>{1, 2, 3, 4, 4, 5, 6, 7, 8, 9})) << baud << " baud: no frame sent twice";

        // The line is modelled to the microsecond: a reply leaves when its four bytes have had
        // their time on the wire after the frame's last byte, and no frame arrives sooner than its
        // own bytes allow after the reply before it reached the host.
        // The moment a reply is written is the scheduler's to keep: never early, and on time as a
        // rule.
        const double byteUs = 10e6 / baud;
        std::vector<qint64> lateness;
        for (int i = 0; i < log.size(); ++i) {
            const QJsonObject& l = log[i];
            const qint64 arrived = l["arrivedUs"].toInteger(), due = l["replyDueUs"].toInteger();
            EXPECT_EQ(due - arrived, qint64(4 * byteUs + 0.5)) << baud << " baud, frame " << i;
            EXPECT_GE(l["replySentUs"].toInteger(), due) << baud << " baud, frame " << i;
            lateness.push_back(l["replySentUs"].toInteger() - due);
            if (i == 0) continue;
            const qint64 frameBytes = l["payload"].toString().size() / 2 + 3;
            EXPECT_GE(arrived - log[i - 1]["replySentUs"].toInteger(), qint64(frameBytes * byteUs) - 1)
                << baud << " baud, frame " << i;
        }
        std::sort(lateness.begin(), lateness.end());
        EXPECT_LT(lateness[lateness.size() / 2], 1500) << baud << " baud: the median lateness in microseconds";
    }
}

TEST_F(SimulatorTest, StrayBytesBeforeADownloadDoNotSpoilIt)
{
    // Half a frame left on the line: the sign drops it after a few quiet byte times, as a sign's
    // firmware does, so the download's first attempt already gets through.
    writeSettings("RETRY_TIMES=1\n");
    SimulatorProcess sim({"--no-register", "--log", path("log.jsonl")});
    ASSERT_TRUE(sim.ok());
    QFile line(sim.device());
    ASSERT_TRUE(line.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    line.write(QByteArray("\x02\x08\x00\x00", 4));
    line.close();
    QThread::msleep(20);
    const CliResult r = cli("download", sim.device());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

TEST_F(SimulatorTest, ANetworkSignOnTcp)
{
    // lucebox-display --listen is a sign behind a raw serial server; the host reaches it by address.
    SimulatorProcess sim({"--listen", "127.0.0.1:0", "--dump", path("dump.json")});
    ASSERT_TRUE(sim.ok()) << sim.output().toStdString();
    ASSERT_TRUE(sim.device().startsWith("tcp://127.0.0.1:")) << sim.device().toStdString();
    const CliResult r = cli("download", sim.device());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(dump()["messageData"].toString().toLatin1(), expectedImage().message.bytes.toHex());
    // A second connection after the first has closed is served too.
    EXPECT_EQ(runCli({"--settings", settings, "timesync", "--port", sim.device()}).exitCode, 0);
}

}  // namespace
