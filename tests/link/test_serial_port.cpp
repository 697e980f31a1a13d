#include "core/link/SerialPort.h"
#include "tests/link/PtyPeer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <vector>

namespace {

TEST(SerialPort, OpensOnceAndRefusesASecondOpener)
{
    PtyPeer peer;
    SerialPort first;
    ASSERT_EQ(first.Open(peer.path()), 0) << first.lastErrorText().toStdString();
    EXPECT_EQ(first.Open(peer.path()), SerialPort::kErrorAlreadyInitialized);
    EXPECT_TRUE(first.IsOpen());

    SerialPort second;
    EXPECT_EQ(second.Open(peer.path()), EBUSY);
    EXPECT_TRUE(second.lastErrorIsSystem());
    EXPECT_FALSE(second.IsOpen());

    first.Close();
    EXPECT_EQ(second.Open(peer.path()), 0) << "a closed port is free again";
}

TEST(SerialPort, OperationsOnAClosedPort)
{
    SerialPort port;
    char buffer[4];
    std::uint32_t count = 99;
    EXPECT_EQ(port.Read(buffer, 4, &count), SerialPort::kErrorInvalidHandle);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(port.Write("x", 1), SerialPort::kErrorInvalidHandle);
    EXPECT_EQ(port.Purge(), SerialPort::kErrorInvalidHandle);
    EXPECT_EQ(port.GetBaudRate(), -1);
    EXPECT_EQ(port.Close(), 0);
    EXPECT_EQ(port.Open("/nonexistent/tty"), ENOENT);
}

TEST(SerialPort, OnlyASerialLineOrAPseudoTerminalIsOpened)
{
    // Refused before anything could be written to them: a file, a device of another kind, the
    // program's own terminal.
    QTemporaryDir dir;
    const QString file = dir.filePath("plain");
    QFile(file).open(QIODevice::WriteOnly);
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString path;
        int error;
    } cases[] = {
        {file, SerialPort::kErrorNotSerialDevice},        {fifo, SerialPort::kErrorNotSerialDevice},
        {"/dev/null", SerialPort::kErrorNotSerialDevice}, {"/dev/zero", SerialPort::kErrorNotSerialDevice},
        {"/dev/tty", SerialPort::kErrorOwnTerminal},
    };
    for (const auto& c : cases) {
        SerialPort port;
        EXPECT_EQ(port.Open(c.path), c.error) << c.path.toStdString();
        EXPECT_FALSE(port.IsOpen());
        EXPECT_FALSE(port.lastErrorText().isEmpty());
    }
    // A pseudo-terminal is a line (the simulated sign is one).
    PtyPeer peer;
    SerialPort port;
    EXPECT_EQ(port.Open(peer.path()), 0);
}

// The ioctl calls the port makes, recorded instead of made.
std::vector<unsigned long> g_requests;
int g_serialFlags = 0;

int RecordIoctl(int, unsigned long request, void* argument)
{
    g_requests.push_back(request);
    auto* serial = static_cast<struct serial_struct*>(argument);
    if (request == TIOCGSERIAL) serial->flags = 0;
    if (request == TIOCSSERIAL) g_serialFlags = serial->flags;
    return 0;
}

TEST(SerialPort, OpeningAsksForLowLatency)
{
    // USB adapters hold replies for their latency timer unless the port is in low-latency mode.
    PtyPeer peer;
    const SerialPort::IoctlFunction old = SerialPort::SetIoctlForTesting(RecordIoctl);
    SerialPort port;
    const int opened = port.Open(peer.path());
    SerialPort::SetIoctlForTesting(old);
    ASSERT_EQ(opened, 0);
    EXPECT_EQ(g_requests, (std::vector<unsigned long>{TIOCGSERIAL, TIOCSSERIAL}));
    EXPECT_TRUE(g_serialFlags & ASYNC_LOW_LATENCY);
    port.Close();
    // Where the line refuses the request (a pseudo-terminal does), the port opens all the same.
    SerialPort real;
    EXPECT_EQ(real.Open(peer.path()), 0);
}

TEST(SerialPort, ReadReturnsWhatArrivedWhenTheTotalTimeoutPasses)
{
    const struct {
        QByteArray reply;
        std::uint32_t expected;
    } cases[] = {{QByteArray("ab"), 2}, {QByteArray(), 0}, {QByteArray("abcd"), 4}, {QByteArray("abcdef"), 4}};
    for (const auto& c : cases) {
        PtyPeer peer([&](int, const PeerFrame&) { return c.reply; });
        SerialPort port;
        ASSERT_EQ(port.Open(peer.path()), 0);
        ASSERT_EQ(port.SetReadTimeout(100), 0);
        const char frame[] = {1, 0, 1};
        ASSERT_EQ(port.Write(frame, 3), 0);
        char buffer[4];
        std::uint32_t count = 0;
        EXPECT_EQ(port.Read(buffer, 4, &count), 0);
        EXPECT_EQ(count, c.expected) << c.reply.toStdString();
    }
}

TEST(SerialPort, FiniteWaitsNeedAPortOpenedForThem)
{
    PtyPeer peer;
    SerialPort port;
    ASSERT_EQ(port.Open(peer.path(), 0, 0, false), 0);
    EXPECT_EQ(port.Write("x", 1, nullptr, 100), SerialPort::kErrorInvalidFunction);
    char c;
    EXPECT_EQ(port.Read(&c, 1, nullptr, 100), SerialPort::kErrorInvalidFunction);
    EXPECT_EQ(port.Write("x", 1), 0);
}

TEST(SerialPort, LineSettingsRoundTrip)
{
    PtyPeer peer;
    SerialPort port;
    ASSERT_EQ(port.Open(peer.path()), 0);
    // A pseudo-terminal keeps 8 data bits and no parity whatever it is told; speeds, also
    // non-standard ones, and stop bits it keeps.
    const struct {
        std::uint32_t baud;
        std::uint8_t size, parity, stop;
    } cases[] = {{9600, 8, 0, 0}, {115200, 7, 2, 2}, {12345, 8, 1, 0}, {250000, 6, 3, 2}, {300, 8, 4, 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(port.Configure(c.baud, c.size, c.parity, c.stop), 0) << port.lastErrorText().toStdString();
        EXPECT_EQ(port.GetBaudRate(), int(c.baud));
        EXPECT_EQ(port.GetStopBits(), c.stop);
        EXPECT_EQ(port.GetByteSize(), 8);
    }
    EXPECT_EQ(port.Configure(9600, 9, 0, 0), SerialPort::kErrorInvalidArg);
    for (int kind : {SerialPort::kFlowHardware, SerialPort::kFlowXonXoff, SerialPort::kFlowNone}) {
        ASSERT_EQ(port.SetFlowControl(kind), 0);
        EXPECT_EQ(port.GetFlowControl(), kind);
    }
    EXPECT_EQ(port.SetFlowControl(7), SerialPort::kErrorInvalidArg);
    EXPECT_EQ(port.SetReadMode(5), SerialPort::kErrorInvalidArg);
}

TEST(SerialPort, EventsThatCanAndCannotBeWaitedFor)
{
    PtyPeer peer([](int, const PeerFrame&) { return QByteArray("z"); });
    SerialPort port;
    ASSERT_EQ(port.Open(peer.path()), 0);
    ASSERT_EQ(port.SetEventCharacter('\n', true), 0);
    EXPECT_EQ(port.GetEventCharacter(), '\n');
    EXPECT_EQ(port.GetEventMask(), SerialPort::kEventRxFlag);
    EXPECT_EQ(port.WaitForCommEvent(50), SerialPort::kErrorNotSupported);

    ASSERT_EQ(port.SetEventMask(SerialPort::kEventRxChar), 0);
    EXPECT_EQ(port.WaitForCommEvent(50), SerialPort::kErrorTimeout);
    const char frame[] = {1, 0, 1};
    ASSERT_EQ(port.Write(frame, 3), 0);
    EXPECT_EQ(port.WaitForCommEvent(5000), 0);
    EXPECT_EQ(port.eventWord(), SerialPort::kEventRxChar);
}

TEST(SerialPort, AHungUpLineIsAnErrorNotAWait)
{
    PtyPeer peer;
    SerialPort port;
    ASSERT_EQ(port.Open(peer.path()), 0);
    port.SetReadMode(SerialPort::kInfinite);  // a read that would wait for ever
    peer.hangUp();
    char buffer[4];
    std::uint32_t count = 0;
    EXPECT_NE(port.Read(buffer, 4, &count), 0);
    EXPECT_EQ(port.lastError(), EIO);
    EXPECT_NE(port.Write("x", 1), 0);
}

}  // namespace
