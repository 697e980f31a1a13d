// The agent and the desk against what others send or plant: messages larger than they take, files
// that are FIFOs or links where the agent keeps its state, a hang-up signal, a configuration of
// thousands of signs, a port that hides a NUL, and states that carry terminal controls.
#include "tests/agent/FleetFixture.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

class AgentHostileTest : public AgentTest {};

// Publishes one retained message of its own (the test's client takes any size).
bool publishRetained(const Broker& broker, const QString& topic, const QByteArray& payload)
{
    MqttClient::Options o;
    o.broker.host = "127.0.0.1";
    o.broker.port = broker.port();
    MqttClient client(o);
    bool connected = false, delivered = false;
    QObject::connect(&client, &MqttClient::connected, [&] { connected = true; });
    QObject::connect(&client, &MqttClient::delivered, [&](int) { delivered = true; });
    QString why;
    if (!client.start(&why) || !waitFor([&] { return connected; }, 10000)) return false;
    client.publish(topic, payload, 1, true);
    return waitFor([&] { return delivered; }, 30000);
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
    // Holding the 50 MB message would take more than 50 MB; the agent alone takes far less.
    EXPECT_LT(agent.peakMemoryKiB(), 40 * 1024);
    EXPECT_FALSE(agent.output().contains("refused")) << "the agent never saw the message";
    long peak = 0;
    const CliResult fleet = runCliMeasured({"--settings", settings, "fleet", "--broker", broker.url()}, &peak);
    EXPECT_EQ(fleet.exitCode, 0) << fleet.err.toStdString();
    EXPECT_LT(peak, 40 * 1024);
}

}  // namespace
