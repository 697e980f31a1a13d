#include "core/link/PortDiscovery.h"
#include "core/link/PortWatcher.h"
#include "core/settings/IniFile.h"
#include "core/settings/SettingsStore.h"
#include "tests/TestSupport.h"
#include "tests/link/PtyPeer.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The settings name a port that is not in the lists used here, which is the case of a remembered
// adapter that is unplugged.
class PortDiscoveryTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        useOwnRuntimeFolder();
        useSettings("[CONFIGURATION]\nSERIAL_PORT=/dev/ttyUSB9\n");
    }
    // Enumerates afresh at each call, so it shows the state of that moment. The machine's real
    // ports may be in it too, so tests look for names and do not compare the whole list.
    QStringList listedNames()
    {
        PortList list;
        list.enumerate();
        QStringList names;
        for (const PortEntry& e : list.entries()) names << e.displayName;
        return names;
    }
};

TEST_F(PortDiscoveryTest, TheRememberedPortIsKeptWhileItIsAway)
{
    const QList<PortEntry> ports = {{"Demo", "/run/x/Demo", PortEntry::Simulated},
                                    {"USB adapter (ttyUSB0)", "/dev/ttyUSB0", PortEntry::Usb}};
    // -1 means no selection. Only an empty remembered port falls back to the first entry, and only
    // if there is one.
    const struct {
        QList<PortEntry> entries;
        QString remembered;
        int index;
    } cases[] = {
        {ports, "/dev/ttyUSB0", 1},
        {ports, "/dev/ttyUSB9", -1},  // away: nothing else takes its place
        {ports, "", 0},               // nothing chosen yet: the first is offered
        {{}, "/dev/ttyUSB0", -1},
        {{}, "", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(selectPortIndex(c.entries, c.remembered), c.index);
    // Selecting writes nothing; only the user's choice does.
    EXPECT_EQ(IniFile(path("Settings.ini")).readString("CONFIGURATION", "SERIAL_PORT"), "/dev/ttyUSB9");
    SettingsStore settings;
    ASSERT_TRUE(settings.storePortChoice("/run/x/Demo"));
    EXPECT_EQ(IniFile(path("Settings.ini")).readString("CONFIGURATION", "SERIAL_PORT"), "/run/x/Demo");
    // An empty choice is stored as "0", not as an empty value. The file is opened again for each
    // check, so what is compared is what was written.
    ASSERT_TRUE(settings.storePortChoice(QString()));
    EXPECT_EQ(IniFile(path("Settings.ini")).readString("CONFIGURATION", "SERIAL_PORT"), "0");
}

TEST_F(PortDiscoveryTest, OnlyLegacyPortsOfUnknownTypeArePlaceholders)
{
    // Both the name and the type count: ttyS0 is hidden only with PORT_UNKNOWN, and the same type
    // on ttyUSB0 hides nothing. -1 stands for a type that could not be read.
    EXPECT_TRUE(isPlaceholderUart("ttyS0", PORT_UNKNOWN));
    EXPECT_FALSE(isPlaceholderUart("ttyS0", PORT_16550A));
    EXPECT_FALSE(isPlaceholderUart("ttyS1", -1)) << "a port that cannot be asked is offered";
    EXPECT_FALSE(isPlaceholderUart("ttyUSB0", PORT_UNKNOWN));
}

// The serial devices listed are those the kernel shows with hardware behind them (a device link
// in /sys/class/tty), read here straight from sysfs: no console, no pseudo-terminal (one is open
// while the list is made), and a legacy port only when its UART is of a known type.
TEST_F(PortDiscoveryTest, TheSerialDevicesListedAreTheKernelsWithHardwareBehindThem)
{
    PtyPeer open;
    QStringList expected;
    const QDir classes("/sys/class/tty");
    for (const QString& name : classes.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        if (!QFileInfo(classes.filePath(name) + "/device").exists()) continue;
        const QString node = "/dev/" + name;
        if (!QFileInfo::exists(node)) continue;
        int type = -1;
        if (const int fd = ::open(QFile::encodeName(node).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK); fd >= 0) {
            struct serial_struct serial = {};
            if (::ioctl(fd, TIOCGSERIAL, &serial) == 0) type = serial.type;
            ::close(fd);
        }
        if (!isPlaceholderUart(name, type)) expected << node;
    }
    PortList list;
    list.enumerate();
    QStringList listed;
    for (const PortEntry& e : list.entries()) {
        if (e.kind != PortEntry::Usb && e.kind != PortEntry::Serial) continue;
        listed << e.path;
        // A device without a model udev knows is named by its kernel name.
        if (e.kind == PortEntry::Serial && !e.displayName.contains(" (")) {
            EXPECT_EQ(e.displayName, "[" + e.path.mid(5) + "]");
        }
    }
    expected.sort();
    listed.sort();
    EXPECT_EQ(listed, expected);
    EXPECT_FALSE(listed.contains(open.path())) << "a pseudo-terminal is no serial device";
}

TEST_F(PortDiscoveryTest, LiveDisplaysAreListedAndWatchedStaleOnesGo)
{
    PortWatcher watcher;
    int changes = 0;
    QObject::connect(&watcher, &PortWatcher::portsChanged, [&] { ++changes; });

    PtyPeer live, killed;
    DisplayRegistration registration;
    UserMessage error;
    ASSERT_TRUE(registration.registerDisplay("Window sign", live.path(), &error)) << english(error).toStdString();
    const QString folder = simulatedDisplaysFolder();
    ASSERT_EQ(registration.linkPath(), folder + "/Window sign");
    // A display that was killed left its link; its terminal may be anyone's by now.
    ASSERT_TRUE(QFile::link(killed.path(), folder + "/Killed sign"));

    QEventLoop loop;
    QObject::connect(&watcher, &PortWatcher::portsChanged, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_GE(changes, 1);

    const QStringList names = listedNames();
    EXPECT_EQ(names.value(0), "Window sign") << "simulated signs come first";
    EXPECT_FALSE(names.contains("Killed sign"));
    EXPECT_FALSE(QFileInfo(folder + "/Killed sign").isSymLink()) << "the stale link is removed";

    // A second display of the same name gets its own.
    DisplayRegistration second;
    ASSERT_TRUE(second.registerDisplay("Window sign", killed.path(), &error));
    EXPECT_EQ(second.name(), "Window sign 2");
    registration.unregisterDisplay();
    EXPECT_FALSE(QFileInfo(folder + "/Window sign").isSymLink());
}

TEST_F(PortDiscoveryTest, ALinkToAnythingButOwnPseudoTerminalIsNotListed)
{
    PtyPeer peer;
    DisplayRegistration registration;
    UserMessage error;
    ASSERT_TRUE(registration.registerDisplay("Planted", "/dev/null", &error));
    EXPECT_FALSE(listedNames().contains("Planted"));
    ASSERT_TRUE(registration.registerDisplay("Planted", "/dev/tty", &error));
    EXPECT_FALSE(listedNames().contains("Planted"));
    ASSERT_TRUE(registration.registerDisplay("Planted", peer.path(), &error));
    EXPECT_TRUE(listedNames().contains("Planted"));
}

TEST_F(PortDiscoveryTest, AnUntrustworthyRegistrationFolderIsRefused)
{
    PtyPeer peer;
    UserMessage error;
    // A symbolic link in the folder's place: refused, and the folder it points to is not touched.
    ASSERT_TRUE(QDir().mkpath(path("elsewhere")));
    ::chmod(QFile::encodeName(path("elsewhere")).constData(), 0755);
    ASSERT_TRUE(QFile::link(path("elsewhere"), path("lucebox")));
    DisplayRegistration registration;
    EXPECT_FALSE(registration.registerDisplay("Sign", peer.path(), &error));
    EXPECT_EQ(error.key, MessageKey::RegistryIsLink) << english(error).toStdString();
    EXPECT_EQ(QFileInfo(path("elsewhere")).permissions() & QFile::ExeOther, QFile::ExeOther);
    EXPECT_TRUE(listedNames().isEmpty() || !listedNames().contains("Sign"));
    QFile::remove(path("lucebox"));

    // A folder of our own that others may enter is closed before use.
    ASSERT_TRUE(QDir().mkpath(path("lucebox/ports")));
    ::chmod(QFile::encodeName(path("lucebox")).constData(), 0777);
    ASSERT_TRUE(registration.registerDisplay("Sign", peer.path(), &error)) << english(error).toStdString();
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path("lucebox")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    registration.unregisterDisplay();

    // Another user's folder: refused (only root can make one for the test).
    if (::geteuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
    ASSERT_EQ(::chown(QFile::encodeName(path("lucebox")).constData(), 65534, 65534), 0);
    EXPECT_FALSE(registration.registerDisplay("Sign", peer.path(), &error));
    EXPECT_EQ(error.key, MessageKey::RegistryOthers) << english(error).toStdString();
    EXPECT_FALSE(listedNames().contains("Sign"));
}

}  // namespace
