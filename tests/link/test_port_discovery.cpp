#include "app/IniFile.h"
#include "link/PortDiscovery.h"
#include "link/PortWatcher.h"
#include "tests/TestSupport.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace {

class PortDiscoveryTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        useOwnRuntimeFolder();
        useSettings("[CONFIGURATION]\nSERIAL_PORT=/dev/ttyUSB9\n");
    }
};

TEST_F(PortDiscoveryTest, TheSelectionRuleAndItsStoring)
{
    const QList<ComPortEntry> ports = {{"USB adapter (ttyUSB0)", "/dev/ttyUSB0"}, {"Demo", "/run/x/Demo"}};
    const struct {
        QList<ComPortEntry> entries;
        QString remembered;
        int index;
        const char* stored;
    } cases[] = {
        {ports, "/run/x/Demo", 1, "/run/x/Demo"},
        {ports, "/dev/ttyUSB9", 0, "/dev/ttyUSB0"},
        {ports, "", 0, "/dev/ttyUSB0"},
        {{}, "/dev/ttyUSB0", -1, "0"},
    };
    for (const auto& c : cases) {
        const int index = SelectPortIndex(c.entries, c.remembered);
        EXPECT_EQ(index, c.index);
        StorePortChoice(c.entries, index);
        EXPECT_EQ(IniFile(path("Settings.ini")).readString("CONFIGURATION", "SERIAL_PORT"), c.stored);
    }
}

TEST_F(PortDiscoveryTest, SimulatedDisplaysAreListedAndWatched)
{
    CPortWatcher watcher;
    int changes = 0;
    QObject::connect(&watcher, &CPortWatcher::portsChanged, [&] { ++changes; });

    const QString folder = SimulatedDisplaysFolder();
    ASSERT_EQ(folder, m_dir.path() + "/lucebox/ports");
    ASSERT_TRUE(QFile::link("/dev/null", folder + "/Window sign"));
    ASSERT_TRUE(QFile::link(path("gone"), folder + "/Stale sign"));  // its terminal is gone

    QEventLoop loop;
    QObject::connect(&watcher, &CPortWatcher::portsChanged, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_GE(changes, 1);

    CComPortList list;
    list.Enumerate();
    QStringList names;
    for (const ComPortEntry& e : list.entries()) names << e.displayName;
    EXPECT_TRUE(names.contains("Window sign"));
    EXPECT_FALSE(names.contains("Stale sign"));
    EXPECT_EQ(list.entries().last().path, folder + "/Window sign");
}

}  // namespace
