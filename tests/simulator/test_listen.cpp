// lucebox-display --listen as a network sign meets hosts that misbehave: it survives a host that
// leaves with replies unread, lets an idle host go so the next is served, keeps to the loopback
// address unless told otherwise, and caps the replies a host never waits for.
#include "tests/CliRunner.h"
#include "tests/TestSupport.h"
#include "tests/simulator/SimulatorProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

namespace {

class ListenTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        settings = useSettings("[CONFIGURATION]\nBAUDRATE=19200\nTIMEOUT=3000\nRETRY_TIMES=2\n");
    }
    CliResult download(const QString& port)
    {
        return runCli({"--settings", settings, "download", LUCEBOX_SOURCE_DIR "/examples/welcome.zt4", "--port", port});
    }
    static quint16 portOf(const QString& device) { return quint16(QUrl(device).port()); }
    QString settings;
};

// A clock frame (command 9) the sign answers.
QByteArray clockFrame()
{
    const QByteArray payload = hex("1A 0C 0F 02 0A 1E 00");
    QByteArray frame;
    frame.append(char(9)).append(char(payload.size())).append(payload);
    int sum = 9 + payload.size();
    for (char c : payload) sum += uchar(c);
    frame.append(char(sum & 0xFF));
    return frame;
}

TEST_F(ListenTest, WithoutAHostOnlyThisMachineIsServed)
{
    SimulatorProcess display({"--listen", ":0"});
    ASSERT_TRUE(display.ok());
    EXPECT_TRUE(display.device().startsWith("tcp://127.0.0.1:")) << display.device().toStdString();
}

TEST_F(ListenTest, AHostThatLeavesWithRepliesUnreadDoesNotEndTheSign)
{
    SimulatorProcess display({"--listen", "127.0.0.1:0"});
    ASSERT_TRUE(display.ok());
    for (int round = 0; round < 3; ++round) {
        QTcpSocket host;
        host.connectToHost(QHostAddress::LocalHost, portOf(display.device()));
        ASSERT_TRUE(host.waitForConnected(5000));
        for (int i = 0; i < 50; ++i) host.write(clockFrame());
        host.waitForBytesWritten(5000);
        host.abort();  // gone, with every reply unread
        QThread::msleep(100);
    }
    const CliResult r = download(display.device());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString() << display.output().toStdString();
}

TEST_F(ListenTest, AnIdleHostIsLetGoAndTheNextIsServed)
{
    SimulatorProcess display({"--listen", "127.0.0.1:0", "--idle-timeout", "1"});
    ASSERT_TRUE(display.ok());
    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, portOf(display.device()));
    ASSERT_TRUE(idle.waitForConnected(5000));
    QThread::msleep(100);
    // The download waits in the queue until the idle host has been let go, then goes through.
    const CliResult r = download(display.device());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(display.errors().contains("idle for 1 s")) << display.errors().toStdString();
}

TEST_F(ListenTest, RepliesAHostNeverWaitsForAreCapped)
{
    // At a modelled 1200 baud each reply is due long after the next frame: a host that pours
    // frames in would queue a reply for every one of them without a cap.
    SimulatorProcess display({"--listen", "127.0.0.1:0", "--pace", "1200", "--log", path("log.jsonl")});
    ASSERT_TRUE(display.ok());
    QTcpSocket host;
    host.connectToHost(QHostAddress::LocalHost, portOf(display.device()));
    ASSERT_TRUE(host.waitForConnected(5000));
    QByteArray frames;
    for (int i = 0; i < 2000; ++i) frames += clockFrame();
    host.write(frames);
    host.waitForBytesWritten(5000);
    // The frames beyond the cap are logged at once, unanswered.
    int unanswered = 0;
    for (int i = 0; i < 100 && unanswered < 1000; ++i) {
        QThread::msleep(50);
        unanswered = int(readAll(path("log.jsonl")).count("\"command\":9"));
    }
    EXPECT_GE(unanswered, 1000);
    host.abort();
}

TEST_F(ListenTest, ALogoAsWideAsTheSignIsShownAndTheSignGoesOn)
{
    // A 64 x 16 white picture behind a left logo as wide as the 48-dot sign, downloaded over the
    // network to a headless sign that draws its pictures: the sign draws them and serves on.
    QImage white(64, 16, QImage::Format_RGB32);
    white.fill(Qt::white);
    ASSERT_TRUE(white.save(path("white.bmp"), "BMP"));
    writeAll(path("wide.json"),
             "{\"pixelHeight\":16,\"logo\":{\"isImage\":0,\"content\":\"LOGO LOGO LOGO\"},"
             "\"rows\":[{\"enabled\":1,\"contentType\":1,\"content\":\"white.bmp\",\"overlay\":13}]}");
    ASSERT_EQ(runCli({"import", path("wide.json"), "--out", path("wide.zt4")}).exitCode, 0);
    QDir().mkpath(path("png"));
    SimulatorProcess display({"--width", "48", "--png", path("png"), "--frames", "3", "--listen", "127.0.0.1:0"});
    ASSERT_TRUE(display.ok());
    const CliResult first = runCli({"--settings", settings, "download", path("wide.zt4"), "--port", display.device()});
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    // The pictures are drawn once the download has ended.
    for (int i = 0; i < 100 && QDir(path("png")).entryList({"*.png"}, QDir::Files).isEmpty(); ++i) QThread::msleep(50);
    EXPECT_FALSE(QDir(path("png")).entryList({"*.png"}, QDir::Files).isEmpty());
    EXPECT_EQ(download(display.device()).exitCode, 0);  // still serving
    EXPECT_EQ(display.stop(), 0);
}

TEST_F(ListenTest, AFloodOfFramesTurnsTheLogInsteadOfFillingTheDisk)
{
    SimulatorProcess display({"--listen", "127.0.0.1:0", "--log", path("frames.log"), "--log-limit", "1"});
    ASSERT_TRUE(display.ok());
    QTcpSocket host;
    host.connectToHost(QHostAddress::LocalHost, portOf(display.device()));
    ASSERT_TRUE(host.waitForConnected(5000));
    // About 200 bytes of log a frame: 15,000 frames are three turns of a 1 MiB log.
    QByteArray batch;
    for (int i = 0; i < 500; ++i) batch += clockFrame();
    for (int round = 0; round < 30; ++round) {
        host.write(batch);
        host.waitForBytesWritten(5000);
        while (host.waitForReadyRead(20)) host.readAll();
    }
    const qint64 limit = 1024 * 1024;
    // The simulator writes its log behind the line: wait until it has turned it once (a loaded
    // machine may take seconds).
    for (int i = 0; i < 400 && QFileInfo(path("frames.log.1")).size() <= limit - 4096; ++i) QThread::msleep(50);
    EXPECT_TRUE(QFileInfo::exists(path("frames.log.1")));
    EXPECT_LE(QFileInfo(path("frames.log")).size(), limit);
    EXPECT_LE(QFileInfo(path("frames.log.1")).size(), limit);
    EXPECT_GT(QFileInfo(path("frames.log.1")).size(), limit - 4096);
    host.abort();
    display.stop();
    EXPECT_EQ(display.errors().count("reached 1 MiB"), 1) << display.errors().toStdString();
}

}  // namespace
