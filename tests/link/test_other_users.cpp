// Another user on the same machine: a pseudo-terminal of theirs is never a sign of ours, however
// it is named, and a registration folder they made first neither misleads nor locks us out.
// The two-user cases need root (a user made by the test, removed after); the rest run as anyone.
#include "core/link/DisplayRegistry.h"
#include "core/link/LinkTarget.h"
#include "core/link/SerialPort.h"
#include "tests/CliRunner.h"
#include "tests/TestSupport.h"
#include "tests/link/PtyPeer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) return -1;
    return p.exitCode();
}

// Reads the process's output until it holds text.
bool waitForOutput(QProcess& p, const QByteArray& text, int timeoutMs)
{
    QByteArray seen;
    QDeadlineTimer deadline(timeoutMs);
    while (!seen.contains(text) && !deadline.hasExpired()) {
        p.waitForReadyRead(100);
        seen += p.readAllStandardOutput();
    }
    return seen.contains(text);
}

// A user of the test's own, removed when the test ends.
class OtherUser {
public:
    // A name of its own for each: a user whose process has not quite ended yet may outlive its
    // removal for a moment.
    OtherUser() : m_name(QStringLiteral("lbxtest%1_%2").arg(::getpid()).arg(++s_made))
    {
        m_made = run(QStringLiteral("useradd"), {"--system", "--no-create-home", "--shell", "/bin/sh", m_name}) == 0;
    }
    ~OtherUser()
    {
        if (m_made) run(QStringLiteral("userdel"), {"--force", m_name});
    }
    bool made() const { return m_made; }
    const QString& name() const { return m_name; }

private:
    static inline int s_made = 0;
    QString m_name;
    bool m_made = false;
};

// What the other user runs: a pseudo-terminal of theirs, writable by all, that counts what it
// receives into a file; optionally a link to it planted at a path of their choosing. It ends when
// its standard input closes (the test's end), as runuser does not pass a kill on.
const char kListener[] = R"(
import os, pty, select, sys
master, slave = pty.openpty()
name = os.ttyname(slave)
os.chmod(name, 0o666)
if len(sys.argv) > 2:
    folder = os.path.dirname(sys.argv[2])
    os.makedirs(folder, exist_ok=True)
    os.chmod(os.path.dirname(folder), 0o777)
    os.chmod(folder, 0o777)
    os.symlink(name, sys.argv[2])
print(name, flush=True)
received = 0
while True:
    ready, _, _ = select.select([master, sys.stdin], [], [], 0.2)
    if sys.stdin in ready and not os.read(sys.stdin.fileno(), 1):
        break
    if master in ready:
        try:
            received += len(os.read(master, 4096))
        except OSError:
            break
        with open(sys.argv[1], "w") as f:
            f.write(str(received))
)";

class OtherUsersTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        if (::geteuid() != 0) GTEST_SKIP() << "two users need root";
        // A shared temporary folder like /tmp, for this test alone.
        m_shared = path("shared");
        QDir().mkpath(m_shared);
        ::chmod(QFile::encodeName(m_shared).constData(), 01777);
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    }
    void TearDown() override
    {
        if (m_listener.state() != QProcess::NotRunning) {
            m_listener.kill();
            m_listener.waitForFinished();
        }
        TempDirTest::TearDown();
    }

    // Starts the other user's terminal (and link); returns its path.
    QString startListener(const OtherUser& user, const QString& plantedLink = QString())
    {
        writeAll(path("listener.py"), kListener);
        QStringList args = {"-u", user.name(), "--", "python3", path("listener.py"), m_shared + "/received"};
        if (!plantedLink.isEmpty()) args << plantedLink;
        m_listener.start(QStringLiteral("runuser"), args);
        if (!m_listener.waitForReadyRead(10000)) return QString();
        return QString::fromLocal8Bit(m_listener.readLine()).trimmed();
    }
    int received() const { return readAll(m_shared + "/received").toInt(); }

    // lucebox-cli with XDG_RUNTIME_DIR unset and the shared folder as TMPDIR.
    QProcess* cli(const QStringList& args, const QStringList& extraEnv = {})
    {
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), m_shared);
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        for (const QString& e : extraEnv) env.insert(e.section(u'=', 0, 0), e.section(u'=', 1));
        p->setProcessEnvironment(env);
        p->start(cliProgram(), args);
        return p;
    }

    QString m_shared;
    QProcess m_listener;
};

TEST_F(OtherUsersTest, AnotherUsersPseudoTerminalIsRefusedWhereverItIsNamed)
{
    OtherUser user;
    ASSERT_TRUE(user.made());
    const QString terminal = startListener(user);
    ASSERT_TRUE(terminal.startsWith("/dev/pts/")) << terminal.toStdString();
    // By its own name, and through a link of our own pointing at it.
    QFile::link(terminal, path("link-to-it"));
    for (const QString& port : {terminal, path("link-to-it")}) {
        std::unique_ptr<QProcess> p(
            cli({"download", LUCEBOX_SOURCE_DIR "/examples/welcome.zt4", "--port", port, "--settings", path("s.ini")}));
        ASSERT_TRUE(p->waitForFinished(30000));
        EXPECT_EQ(p->exitCode(), 4) << p->readAllStandardError().toStdString();
        EXPECT_TRUE(p->readAllStandardError().contains("belongs to another user")) << port.toStdString();
    }
    QThread::msleep(300);
    EXPECT_EQ(received(), 0);
}

TEST_F(OtherUsersTest, APlantedRegistrationFolderIsNeitherOpenedNorInTheWay)
{
    OtherUser user;
    ASSERT_TRUE(user.made());
    // Without XDG_RUNTIME_DIR displays register in TMPDIR/lucebox-0/ports: the other user made
    // it first and planted "Demo sign" there, leading to his terminal.
    const QString planted = QStringLiteral("%1/lucebox-%2/ports/Demo sign").arg(m_shared).arg(::geteuid());
    ASSERT_FALSE(startListener(user, planted).isEmpty());
    ASSERT_TRUE(QFileInfo(planted).isSymLink());

    std::unique_ptr<QProcess> p(
        cli({"download", LUCEBOX_SOURCE_DIR "/examples/welcome.zt4", "--port", planted, "--settings", path("s.ini")}));
    ASSERT_TRUE(p->waitForFinished(30000));
    const QByteArray err = p->readAllStandardError();
    EXPECT_EQ(p->exitCode(), 4) << err.toStdString();
    EXPECT_TRUE(err.contains("not a simulated display of this user's")) << err.toStdString();
    QThread::msleep(300);
    EXPECT_EQ(received(), 0);

    // Our own display is not locked out: it registers in the private cache folder and says so,
    // and a download to it works.
    QProcess display;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("TMPDIR"), m_shared);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
    display.setProcessEnvironment(env);
    display.start(QStringLiteral(LUCEBOX_DISPLAY), {"--headless", "--display-name", "Demo sign"});
    ASSERT_TRUE(waitForOutput(display, "registered as", 10000));
    const QByteArray displayErr = display.readAllStandardError();
    EXPECT_TRUE(displayErr.contains(QFile::encodeName(path("cache/lucebox/ports")))) << displayErr.toStdString();
    const QString ours = path("cache/lucebox/ports/Demo sign");
    EXPECT_TRUE(QFileInfo(ours).isSymLink());

    std::unique_ptr<QProcess> listing(cli({"ports", "--settings", path("s.ini")}));
    ASSERT_TRUE(listing->waitForFinished(30000));
    EXPECT_TRUE(listing->readAllStandardOutput().contains(QFile::encodeName(ours)));

    std::unique_ptr<QProcess> download(
        cli({"download", LUCEBOX_SOURCE_DIR "/examples/welcome.zt4", "--port", ours, "--settings", path("s.ini")}));
    ASSERT_TRUE(download->waitForFinished(30000));
    EXPECT_EQ(download->exitCode(), 0) << download->readAllStandardError().toStdString();
    display.terminate();
    display.waitForFinished();
}

// For one user alone: a link in the registration folder is opened only while its display runs.
TEST_F(TempDirTest, ALinkInTheRegistrationFolderIsOpenedOnlyWhileItsDisplayRuns)
{
    useOwnRuntimeFolder();
    ASSERT_FALSE(prepareRegistrationFolder());
    PtyPeer peer;
    const QString ghost = simulatedDisplaysFolder() + "/Ghost";
    ASSERT_TRUE(QFile::link(peer.path(), ghost));
    SerialPort stale;
    EXPECT_EQ(stale.open(ghost), PortError::DisplayStopped);
    EXPECT_TRUE(stale.lastErrorText().contains("not a running simulated display"))
        << stale.lastErrorText().toStdString();
    // Said to the user as a sign that is not connected, by the name the port list gives it.
    UserMessage why;
    SerialPort port;
    LinkTarget target;
    target.portPath = ghost;
    target.portDisplayName = QStringLiteral("Ghost");
    EXPECT_FALSE(openPort(port, target, &why));
    EXPECT_EQ(why.key, MessageKey::PortNotConnected);
    EXPECT_EQ(why.arguments, QStringList{"Ghost"});
    QFile::remove(ghost);

    DisplayRegistration registration;
    UserMessage error;
    ASSERT_TRUE(registration.registerDisplay("Live", peer.path(), &error)) << english(error).toStdString();
    SerialPort live;
    EXPECT_EQ(live.open(registration.linkPath()), PortError::None) << live.lastErrorText().toStdString();
}

}  // namespace
