#include "core/fleet/MqttClient.h"
#include "tests/agent/FleetFixture.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace {

// A broker that hangs up on every connection: each try of the client's is one connection here.
TEST(MqttClientTest, MessagesQueuedWhileTheBrokerIsAwayDoNotHurryTheTries)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int tries = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = server.nextPendingConnection()) {
            ++tries;
            s->abort();
            s->deleteLater();
        }
    });
    MqttClient::Options o;
    o.broker.host = QStringLiteral("127.0.0.1");
    o.broker.port = server.serverPort();
    MqttClient client(o);
    UserMessage why;
    ASSERT_TRUE(client.start(&why));
    ASSERT_TRUE(waitFor([&] { return tries >= 1; }, 5000));
    // Each publish and subscription wakes the client's thread, which is waiting to try again.
    for (int i = 0; i < 20; ++i) {
        client.publish(QStringLiteral("lucebox/x/y/state"), "{}", 1, true);
        client.subscribe(QStringLiteral("lucebox/%1/#").arg(i));
        waitFor([] { return false; }, 100);
    }
    waitFor([] { return false; }, 1000);
    // Three seconds: the first try and those after the waits of one or two back-offs.
    EXPECT_LE(tries, 4);
    client.stop();
}

}  // namespace
