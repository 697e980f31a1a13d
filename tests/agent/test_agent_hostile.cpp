// The agent and the desk against what others send or plant: messages larger than they take, files
// that are FIFOs or links where the agent keeps its state, a hang-up signal, a configuration of
// thousands of signs, a port that hides a NUL, states that carry terminal controls, and an MQTT
// library that is not one.
#include "tests/agent/FleetFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

namespace {

class AgentHostileTest : public AgentTest {};

bool publishRetained(const Broker& broker, const QString& topic, const QByteArray& payload)
{
    return ::publishRetained(broker.port(), topic, payload);
}

TEST_F(AgentHostileTest, TheBrokerSendsTheAgentAndTheDeskNothingLargerThanTheyTake)
{
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    const QByteArray huge(50 * 1024 * 1024, 'x');
    ASSERT_TRUE(publishRetained(broker, "lucebox/shop/window/image/set", huge));
    ASSERT_TRUE(publishRetained(broker, "lucebox/shop/door/state", huge));
    auto window = sign("window");
    Watcher watcher(broker.port());
    AgentProcess agent(writeConfig(broker.url(), {"sign window = " + window->device()}), settings);
    ASSERT_TRUE(waitFor([&] { return watcher.last.value("lucebox/shop/status") == "online"; }, 10000));
    QThread::msleep(1500);  // time enough for a retained message to arrive
    // Holding the 50 MB message would take more than 50 MB; the agent alone takes far less (16 MB
    // here, 40 MB under qemu-user, whose own memory counts as the agent's on the arm64 run).
    EXPECT_LT(agent.peakMemoryKiB(), 45 * 1024);
    EXPECT_FALSE(agent.output().contains("refused")) << "the agent never saw the message";
    long peak = 0;
    const CliResult fleet = runCliMeasured({"--settings", settings, "fleet", "--broker", broker.url()}, &peak);
    EXPECT_EQ(fleet.exitCode, 0) << fleet.err.toStdString();
    EXPECT_LT(peak, 40 * 1024);
}

TEST_F(AgentHostileTest, FifosAndLinksInTheStateFolderAreNeitherWaitedOnNorFollowed)
{
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    auto window = sign("window");
    auto door = sign("door");
    QDir().mkpath(path("state"));
    // What someone planted: a FIFO as one sign's applied record and as a kept schedule, a link to
    // a file of the user's as the other's applied record.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("state/window.applied")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("state/shop_window_schedule_set.json")).constData(), 0600), 0);
    writeAll(path("precious"), "precious");
    ASSERT_TRUE(QFile::link(path("precious"), path("state/door.applied")));
    Watcher watcher(broker.port());
    AgentProcess agent(
        writeConfig(broker.url(), {"sign window = " + window->device(), "sign door = " + door->device()}), settings);
    // It serves at once: nothing waits for a writer to the FIFOs.
    ASSERT_TRUE(waitFor([&] { return watcher.last.value("lucebox/shop/status") == "online"; }, 10000))
        << agent.output().toStdString();
    const CliResult r = publish(broker, "shop/door");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(publish(broker, "shop/window").exitCode == 0);
    // The records are the agent's own files now; the file behind the link is as it was.
    EXPECT_EQ(readAll(path("precious")), "precious");
    EXPECT_FALSE(QFileInfo(path("state/door.applied")).isSymLink());
    EXPECT_TRUE(waitFor(
        [&] { return readAll(path("state/door.applied")) == watcher.state("shop", "door").appliedSha256.toLatin1(); },
        5000));
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(path("state/window.applied")).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(AgentHostileTest, AHangUpReadsTheConfigurationAgainOrSaysWhyNot)
{
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    auto window = sign("window");
    auto door = sign("door");
    Watcher watcher(broker.port());
    const QString config = writeConfig(broker.url(), {"sign window = " + window->device()});
    AgentProcess agent(config, settings);
    ASSERT_TRUE(waitFor([&] { return watcher.state("shop", "window").result == "ok"; }, 15000))
        << agent.output().toStdString();
    // A faulty configuration is said, and the agent serves on from the one it has.
    writeAll(config, readAll(config) + "colour = red\n");
    ::kill(pid_t(agent.pid()), SIGHUP);
    ASSERT_TRUE(waitFor([&] { return agent.output().contains("not reloaded"); }, 5000)) << agent.output().toStdString();
    EXPECT_TRUE(agent.output().contains("Unknown setting \"colour\""));
    EXPECT_TRUE(agent.running());
    // A good one is served: the new sign gets its clock, the site is online again.
    writeConfig(broker.url(), {"sign window = " + window->device(), "sign door = " + door->device()});
    ::kill(pid_t(agent.pid()), SIGHUP);
    EXPECT_TRUE(waitFor([&] { return watcher.state("shop", "door").result == "ok"; }, 15000))
        << agent.output().toStdString();
    EXPECT_TRUE(waitFor([&] { return watcher.last.value("lucebox/shop/status") == "online"; }, 5000));
    EXPECT_TRUE(agent.running());
    EXPECT_TRUE(agent.output().contains("Reading " + QFile::encodeName(config) + " again"));
}

TEST_F(AgentHostileTest, TheFleetViewShowsOtherPartiesControlsEscaped)
{
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    SignState hostile;
    hostile.result = QStringLiteral("ok\x1b[2J");
    hostile.message = QStringLiteral("\x1b]0;pwned\x07 and \x9b"
                                     "31m");
    ASSERT_TRUE(publishRetained(broker, "lucebox/shop/window/state", hostile.toJson()));
    ASSERT_TRUE(publishRetained(broker, "lucebox/shop/status", "online\x1b[1m"));
    const CliResult r = runCli({"--settings", settings, "fleet", "--broker", broker.url()});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains('\x1b')) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains('\x07'));
    EXPECT_FALSE(r.out.contains("\xc2\x9b"));
    EXPECT_TRUE(r.out.contains("ok\\x1b[2J")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("\\x1b]0;pwned\\x07 and \\x9b31m")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("online\\x1b[1m")) << r.out.toStdString();
}

// The MQTT library is loaded when a client starts: one that cannot be (here a file that is no
// library, found first through LD_LIBRARY_PATH) is said with the loader's reason by the programs
// that need it, which end with an error instead of crashing.
TEST_F(AgentHostileTest, AnMqttLibraryThatCannotBeLoadedIsSaid)
{
    QFile fake(path("lib/libmosquitto.so.1"));
    ASSERT_TRUE(QDir().mkpath(path("lib")));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly) && fake.write("not a library\n") > 0);
    fake.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_LIBRARY_PATH", path("lib"));
    const QString config = writeConfig("mqtt://127.0.0.1:1", {"sign window = /dev/null"});
    const struct {
        QString program;
        QStringList arguments;
    } runs[] = {{cliProgram(), {"--settings", settings, "fleet", "--broker", "mqtt://127.0.0.1:1"}},
                {agentProgram(), {"--settings", settings, "--config", config}}};
    for (const auto& run : runs) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(run.program, run.arguments);
        ASSERT_TRUE(p.waitForFinished(20000)) << run.program.toStdString();
        const QByteArray output = p.readAll();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << run.program.toStdString();
        EXPECT_NE(p.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("The MQTT library could not make a client.")) << output.toStdString();
        EXPECT_TRUE(output.contains("libmosquitto.so.1")) << output.toStdString();
    }
}

}  // namespace
