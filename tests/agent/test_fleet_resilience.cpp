// A fleet that tells the truth when things go wrong: a broker that loses everything has every
// state (and preview and power) back at once, a sign behind a serial server is served soon after the server is back,
// publish --wait waits through the agent's retries and says when an agent is offline, the
// fleet view shows problems, schedules and changes as they come, and a client whose socket is
// numbered above 1024 is served like any other.
#include "core/base/OpenFileLimit.h"
#include "core/fleet/ImagePayload.h"
#include "tests/agent/FleetFixture.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <fcntl.h>
#include <vector>

namespace {

class FleetResilienceTest : public AgentTest {};

TEST_F(FleetResilienceTest, ABrokerThatLosesEverythingHasEveryStateBackAtOnce)
{
    auto broker = std::make_unique<Broker>(m_dir.path());
    ASSERT_TRUE(broker->ok());
    const quint16 port = broker->port();
    auto window = sign("window");
    auto door = sign("door");
    AgentProcess agent(
        writeConfig(broker->url(), {"sign window = " + window->device(), "sign door = " + door->device()}), settings);
    {
        Watcher watcher(port);
        ASSERT_EQ(publish(*broker, "shop/window").exitCode, 0);
        ASSERT_TRUE(waitFor([&] { return watcher.state("shop", "door").result == "ok"; }, 10000));
    }
    // Killed without persistence, started again where it was: no state, no status survived.
    broker->killHard();
    broker = std::make_unique<Broker>(m_dir.path(), QString(), port);
    ASSERT_TRUE(broker->ok());
    Watcher watcher(port);
    EXPECT_TRUE(waitFor(
        [&] {
            return watcher.last.value("lucebox/shop/status") == "online" &&
                   !watcher.state("shop", "window").appliedSha256.isEmpty() &&
                   watcher.state("shop", "door").result == "ok" &&
                   watcher.last.contains("lucebox/shop/window/preview") &&
                   watcher.last.value("lucebox/shop/window/power/state") == "ON";
        },
        10000))
        << agent.output().toStdString();
    // The state says when the sign last answered and which agent serves it.
    const SignState window1 = watcher.state("shop", "window");
    EXPECT_TRUE(window1.seen.isValid());
    EXPECT_TRUE(window1.agent.startsWith("lucebox-agent ")) << window1.agent.toStdString();
}

TEST_F(FleetResilienceTest, ASignBehindASerialServerIsServedSoonAfterTheServerIsBack)
{
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    const quint16 signPort = freeLoopbackPort();
    const QString address = QStringLiteral("127.0.0.1:%1").arg(signPort);
    Watcher watcher(broker.port());
    // The server is away from the start: the agent's tries fail and their delay grows.
    AgentProcess agent(writeConfig(broker.url(), {"sign window = tcp://" + address}), settings);
    ASSERT_TRUE(publishRetained(
        broker.port(), "lucebox/shop/window/image/set",
        encodeImagePayload(codeOf(LUCEBOX_SOURCE_DIR "/examples/welcome.zt4"), QDateTime::currentDateTimeUtc())));
    // Three failures (at 0, 2 and 6 s): the next try would come 8 s after the third.
    ASSERT_TRUE(waitFor([&] { return agent.output().count("download no port") >= 3; }, 20000))
        << agent.output().toStdString();
    SimulatorProcess server({"--listen", address, "--no-register", "--dump", path("window.json")});
    ASSERT_TRUE(server.ok());
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(waitFor([&] { return watcher.state("shop", "window").result == "ok"; }, 15000))
        << agent.output().toStdString();
    EXPECT_LT(back.elapsed(), 5000) << "served by the probe, not at the end of the back-off";
}

TEST_F(FleetResilienceTest, PublishWaitsThroughTheAgentsRetriesAndSaysWhenAnAgentIsOffline)
{
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    Watcher watcher(broker.port());
    // The sign's simulator is not running yet: its registered name leads nowhere.
    AgentProcess agent(writeConfig(broker.url(), {"sign window = Shop window"}), settings);
    ASSERT_TRUE(waitFor([&] { return watcher.last.value("lucebox/shop/status") == "online"; }, 10000));
    QProcess publishing;
    publishing.start(cliProgram(), {"--settings", settings, "publish", LUCEBOX_SOURCE_DIR "/examples/welcome.zt4",
                                    "--broker", broker.url(), "--to", "shop/window", "--wait", "30", "--json"});
    ASSERT_TRUE(waitFor([&] { return agent.output().contains("download no port"); }, 15000))
        << agent.output().toStdString();
    // The first try failed; the sign comes: the agent tries again, and the wait ends with it.
    SimulatorProcess window({"--display-name", "Shop window", "--dump", path("window.json")});
    ASSERT_TRUE(window.ok());
    ASSERT_TRUE(publishing.waitForFinished(40000));
    const QByteArray out = publishing.readAllStandardOutput();
    EXPECT_EQ(publishing.exitCode(), 0) << out.toStdString() << publishing.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains("\"result\": \"ok\"")) << out.toStdString();

    // An agent that left: its signs are said to be offline, not only unanswered.
    agent.stop();
    ASSERT_TRUE(waitFor([&] { return watcher.last.value("lucebox/shop/status") == "offline"; }, 10000));
    const CliResult r = runCli({"--settings", settings, "publish", dimmerProject(), "--broker", broker.url(), "--to",
                                "shop/window", "--wait", "3", "--json"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains("\"result\": \"agent offline\"")) << r.out.toStdString();
}

TEST_F(FleetResilienceTest, TheFleetViewShowsProblemsSchedulesAndChangesAsTheyCome)
{
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    auto window = sign("window");
    writeTextProject(path("day.zt4"), {"Day"});
    writeTextProject(path("evening.zt4"), {"Evening", "Come again"});
    writeAll(path("schedule.json"), R"({"zone": "Europe/Berlin", "entries": [
        {"name": "day", "project": "day.zt4", "from": "00:00", "to": "24:00"}]})");
    Watcher watcher(broker.port());
    // window is served; door's port does not exist: it fails.
    AgentProcess agent(writeConfig(broker.url(), {"sign window = " + window->device(),
                                                  "sign door = /dev/nonexistent-sign", "group all = window door"}),
                       settings);
    ASSERT_TRUE(waitFor([&] { return watcher.state("shop", "door").result == "no port"; }, 15000));
    const CliResult scheduled = runCli({"--settings", settings, "schedule", "publish", path("schedule.json"),
                                        "--broker", broker.url(), "--to", "group/all"});
    ASSERT_EQ(scheduled.exitCode, 0) << scheduled.err.toStdString();
    ASSERT_TRUE(waitFor([&] { return watcher.state("shop", "window").entry == "day"; }, 15000));
    // The schedule's entry is what the fleet view calls desired, and names it.
    const CliResult json = runCli({"--settings", settings, "fleet", "--broker", broker.url(), "--json"});
    QHash<QString, QJsonObject> rows;
    for (const QJsonValue& v : QJsonDocument::fromJson(json.out).array()) rows[v["sign"].toString()] = v.toObject();
    ASSERT_EQ(rows.size(), 2) << json.out.toStdString();
    EXPECT_EQ(rows["window"]["entry"].toString(), "day");
    EXPECT_EQ(rows["window"]["desired"].toString(), watcher.state("shop", "window").appliedSha256);
    EXPECT_EQ(rows["window"]["standing"].toString(), "same");
    EXPECT_EQ(rows["door"]["standing"].toString(), "failed");
    for (const char* field : {"time", "groups", "entry", "frames", "retries", "seen", "agent"})
        EXPECT_TRUE(rows["window"].contains(field)) << field;
    EXPECT_EQ(rows["window"]["groups"].toArray().first().toString(), "all");
    // Only the signs with a problem, with the summary.
    const CliResult problems = runCli({"--settings", settings, "fleet", "--broker", broker.url(), "--problems"});
    EXPECT_TRUE(problems.out.contains("shop/door")) << problems.out.toStdString();
    EXPECT_FALSE(problems.out.contains("shop/window")) << problems.out.toStdString();
    EXPECT_TRUE(problems.out.contains("1 of 1 sites online; 2 signs: 1 same, 0 behind, 1 failed, 0 offline"))
        << problems.out.toStdString();
    // Live: a line when a sign's row changes (the agent leaves: its signs go offline).
    QProcess watching;
    watching.start(cliProgram(), {"--settings", settings, "fleet", "--broker", broker.url(), "--watch", "--json"});
    QByteArray seen;
    auto saw = [&](const QByteArray& text) {
        return waitFor(
            [&] {
                seen += watching.readAllStandardOutput();
                return seen.contains(text);
            },
            10000);
    };
    EXPECT_TRUE(saw("\"standing\":\"failed\"")) << seen.toStdString();
    agent.stop();
    EXPECT_TRUE(saw("\"standing\":\"offline\"")) << seen.toStdString();
    watching.kill();
    watching.waitForFinished();
}

}  // namespace

namespace {

// A process with many files open (an agent with a thousand ports) gets a broker socket numbered
// above 1024, which a loop waiting with select() cannot watch: the client must still connect,
// hear what is retained and have what it publishes taken, also after the broker comes back.
TEST(MqttClientTest, ASocketNumberedAbove1024StillHearsAndSpeaksToTheBroker)
{
    ASSERT_GE(raiseOpenFileLimit(), 1200) << "the hard limit of open files is too low for this test";
    std::vector<int> held;
    for (int i = 0; i < 1100; ++i) held.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_GE(held.back(), 1024);
    QTemporaryDir dir;
    auto broker = std::make_unique<Broker>(dir.path());
    ASSERT_TRUE(broker->ok());
    const quint16 port = broker->port();
    MqttClient::Options o;
    o.broker.host = "127.0.0.1";
    o.broker.port = port;
    MqttClient client(o);
    int connections = 0, delivered = 0;
    QList<QByteArray> heard;
    QObject::connect(&client, &MqttClient::connected, [&] { ++connections; });
    QObject::connect(&client, &MqttClient::delivered, [&](int) { ++delivered; });
    QObject::connect(&client, &MqttClient::messageReceived,
                     [&](const QString&, const QByteArray& payload, bool) { heard << payload; });
    client.subscribe("test/+");
    UserMessage why;
    ASSERT_TRUE(client.start(&why));
    ASSERT_TRUE(waitFor([&] { return connections == 1; }, 10000));
    client.publish("test/a", "first", 1, true);
    ASSERT_TRUE(waitFor([&] { return delivered == 1 && heard.contains("first"); }, 10000)) << heard.size();

    // The broker is gone and back on the same port: the client reconnects and hears again.
    broker.reset();
    broker = std::make_unique<Broker>(dir.path(), QString(), port);
    ASSERT_TRUE(broker->ok());
    ASSERT_TRUE(waitFor([&] { return connections == 2; }, 30000));
    client.publish("test/b", "second", 1, true);
    EXPECT_TRUE(waitFor([&] { return heard.contains("second"); }, 10000));
    client.stop();
    for (int fd : held) ::close(fd);
}

}  // namespace
