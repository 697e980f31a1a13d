#include "core/link/LineSpeed.h"
#include "core/link/SerialPort.h"
#include "tests/link/PtyPeer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// Opening twice fails in two ways: the same object reports AlreadyOpen and keeps its line, while
// another object gets EBUSY from the system and stays closed.
TEST(SerialPort, OpensOnceAndRefusesASecondOpener)
{
    PtyPeer peer;
    SerialPort first;
    ASSERT_EQ(first.open(peer.path()), 0) << first.lastErrorText().toStdString();
    EXPECT_EQ(first.open(peer.path()), PortError::AlreadyOpen);
    EXPECT_TRUE(first.isOpen());

    SerialPort second;
    EXPECT_EQ(second.open(peer.path()), PortError::System);
    EXPECT_EQ(second.lastError().systemErrno, EBUSY);
    EXPECT_FALSE(second.isOpen());

    first.close();
    EXPECT_EQ(second.open(peer.path()), 0) << "a closed port is free again";
}

TEST(SerialPort, OperationsOnAClosedPort)
{
    SerialPort port;
    char buffer[4];
    std::uint32_t count = 99;
    EXPECT_EQ(port.read(buffer, 4, &count), PortError::NotOpen);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(port.write("x", 1), PortError::NotOpen);
    EXPECT_EQ(port.purge(), PortError::NotOpen);
    EXPECT_EQ(port.setReadTimeout(100), PortError::NotOpen);
    EXPECT_EQ(port.close(), 0);
    EXPECT_EQ(port.open("/nonexistent/tty"), PortError::System);
    EXPECT_EQ(port.lastError().systemErrno, ENOENT);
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
    // /dev/tty has an error kind of its own because it is a terminal, unlike the others, and would
    // pass a test for terminals alone.
    const struct {
        QString path;
        PortError::Kind error;
    } cases[] = {
        {file, PortError::NotSerialDevice},        {fifo, PortError::NotSerialDevice},
        {"/dev/null", PortError::NotSerialDevice}, {"/dev/zero", PortError::NotSerialDevice},
        {"/dev/tty", PortError::OwnTerminal},
    };
    for (const auto& c : cases) {
        SerialPort port;
        EXPECT_EQ(port.open(c.path), c.error) << c.path.toStdString();
        EXPECT_FALSE(port.isOpen());
        EXPECT_FALSE(port.lastErrorText().isEmpty());
    }
    // A pseudo-terminal is a line (the simulated sign is one).
    PtyPeer peer;
    SerialPort port;
    EXPECT_EQ(port.open(peer.path()), 0);
}

// A pseudo-terminal with nothing at the far end: its master kept open, its path.
struct BarePty {
    BarePty() : master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            path = QString::fromLocal8Bit(::ptsname(master));
    }
    ~BarePty()
    {
        if (master >= 0) ::close(master);
    }
    int master;
    QString path;
};

TEST(SerialPort, TheProgramsOwnPseudoTerminalIsRefused)
{
    // A child in a session of its own takes a pseudo-terminal as its controlling terminal (as a
    // program started in a terminal window has it), then tries it as a sign's line; another
    // pseudo-terminal is still a line to it. No thread runs when the child is made (its copy of a
    // lock another thread held would never be released).
    BarePty own, other;
    ASSERT_FALSE(own.path.isEmpty());
    ASSERT_FALSE(other.path.isEmpty());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setsid();
        const int terminal = ::open(QFile::encodeName(own.path).constData(), O_RDWR);
        if (terminal < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0) ::_exit(10);
        SerialPort mine, theirs;
        const bool refused = mine.open(own.path) == PortError::OwnTerminal;
        const bool opened = theirs.open(other.path) == PortError::None;
        ::_exit(refused && opened ? 0 : refused ? 11 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no terminal taken, 11: the other refused, 12: its own opened";
}

// The ioctl calls the port makes, recorded instead of made.
std::vector<unsigned long> g_requests;
int g_serialFlags = 0;

// Reports success for every request. The flags handed out are 0, so a low-latency bit seen in
// TIOCSSERIAL can only have been set by the port itself. The argument is read only for the two
// serial_struct requests, as others may pass something else.
int recordIoctl(int, unsigned long request, void* argument)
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
    const SerialPort::IoctlFunction old = SerialPort::setIoctlForTesting(recordIoctl);
    SerialPort port;
    const int opened = port.open(peer.path());
    // The replacement holds for all ports, so it is undone before the first assertion: a failed
    // ASSERT leaves the test at once and would leave the recorder in place for later ones.
    SerialPort::setIoctlForTesting(old);
    ASSERT_EQ(opened, 0);
    // The settings are fetched before they are written back, so the change is made on top of the
    // line's current ones.
    EXPECT_EQ(g_requests, (std::vector<unsigned long>{TIOCGSERIAL, TIOCSSERIAL}));
    EXPECT_TRUE(g_serialFlags & ASYNC_LOW_LATENCY);
    port.close();
    // Where the line refuses the request (a pseudo-terminal does), the port opens all the same.
    SerialPort real;
    EXPECT_EQ(real.open(peer.path()), 0);
}

TEST(SerialPort, ReadReturnsWhatArrivedWhenTheTotalTimeoutPasses)
{
    // Four bytes are asked for each time. A shorter reply or none ends with what came once the 100
    // ms are over; of six bytes four are delivered, as the buffer holds no more.
    const struct {
        QByteArray reply;
        std::uint32_t expected;
    } cases[] = {{QByteArray("ab"), 2}, {QByteArray(), 0}, {QByteArray("abcd"), 4}, {QByteArray("abcdef"), 4}};
    for (const auto& c : cases) {
        // The peer answers only after a frame has arrived, so the write below is what sets off the
        // reply.
        PtyPeer peer([&](int, const PeerFrame&) { return c.reply; });
        SerialPort port;
        ASSERT_EQ(port.open(peer.path()), 0);
        ASSERT_EQ(port.setReadTimeout(100), 0);
        const char frame[] = {1, 0, 1};
        ASSERT_EQ(port.write(frame, 3), 0);
        char buffer[4];
        std::uint32_t count = 0;
        EXPECT_EQ(port.read(buffer, 4, &count), 0);
        EXPECT_EQ(count, c.expected) << c.reply.toStdString();
    }
}

TEST(SerialPort, EveryOpenPortTakesFiniteWaits)
{
    PtyPeer peer([](int, const PeerFrame&) { return QByteArray(); });  // a line that never answers
    SerialPort port;
    ASSERT_EQ(port.open(peer.path()), PortError::None);
    EXPECT_EQ(port.write("x", 1, nullptr, 100), PortError::None);
    port.setReadTimeout(60000);  // a read that would wait a minute for its count
    char c;
    std::uint32_t count = 99;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(port.read(&c, 1, &count, 100), PortError::TimedOut);
    EXPECT_LT(clock.elapsed(), 5000) << "the wait ends the read";
    EXPECT_EQ(count, 0u);
}

TEST(SerialPort, LineSettingsRoundTrip)
{
    PtyPeer peer;
    SerialPort port;
    ASSERT_EQ(port.open(peer.path()), 0);
    // A pseudo-terminal keeps 8 data bits and no parity whatever it is told; speeds, also
    // non-standard ones, and stop bits it keeps.
    const struct {
        std::uint32_t baud;
        std::uint8_t size, parity, stop;
    } cases[] = {{9600, 8, 0, 0}, {115200, 7, 2, 2}, {12345, 8, 1, 0}, {250000, 6, 3, 2}, {300, 8, 4, 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(port.configure(c.baud, c.size, c.parity, c.stop), 0) << port.lastErrorText().toStdString();
        // What the terminal holds now, as the system reports it.
        std::uint32_t speed = 0;
        ASSERT_EQ(getLineSpeed(port.descriptor(), &speed), 0);
        EXPECT_EQ(speed, c.baud);
        struct termios tio;
        ASSERT_EQ(tcgetattr(port.descriptor(), &tio), 0);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.stop != 0);
        EXPECT_EQ(tio.c_cflag & CSIZE, unsigned(CS8));
    }
    EXPECT_EQ(port.configure(9600, 9, 0, 0), PortError::InvalidArgument);
}

TEST(SerialPort, AHungUpLineIsAnErrorNotAWait)
{
    PtyPeer peer;
    SerialPort port;
    ASSERT_EQ(port.open(peer.path()), 0);
    port.setReadTimeout(60000);  // a read that would wait a minute
    peer.hangUp();
    char buffer[4];
    std::uint32_t count = 0;
    EXPECT_NE(port.read(buffer, 4, &count), 0);
    EXPECT_EQ(port.lastError().systemErrno, EIO);
    EXPECT_NE(port.write("x", 1), 0);
}

}  // namespace
