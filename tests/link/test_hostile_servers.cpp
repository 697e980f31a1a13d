// Network servers that misbehave: every download against them ends, with its reason; a slow
// server is waited for, a silent one told from one that refuses, and one that floods and never
// reads holds no other sign.
#include "core/link/NetworkPort.h"
#include "tests/CliRunner.h"
#include "tests/TestSupport.h"
#include "tests/link/HostileServer.h"
#include "tests/link/Rfc2217Sign.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Writes a settings file with a short time-out and two tries, so that a download which gets no
// valid reply gives up quickly. Its failure text is one the test can recognise in the output.
class HostileServerTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        settings = useSettings("[CONFIGURATION]\nBAUDRATE=19200\nTIMEOUT=100\nRETRY_TIMES=2\n"
                               "[LANGUAGE]\nLANGUAGE_COUNT=1\nLANGUAGE_NAME1=English\n"
                               "[English]\nCOMMUNICATION_FAILED=No answer from the sign.\n");
    }
    QString settings;
};

TEST_F(HostileServerTest, EveryDownloadEndsWithItsReason)
{
    HostileServer zeros(HostileServer::Babble);
    // 0x2C is 44, the COM-port option. The length is given so that exactly these three bytes are
    // sent before the noise.
    HostileServer telnet(HostileServer::Babble, QByteArray("\xFF\xFD\x2C", 3));  // IAC DO COM-PORT, then noise
    HostileServer hangsUp(HostileServer::HangUp);
    // The ports go into the addresses below, so a server without one ends the test here.
    ASSERT_TRUE(zeros.port() && telnet.port() && hangsUp.port());
    // Endless zeros never leave the line silent, yet they cannot pass as a reply, because the
    // first byte has to echo the command. Both babbling servers must therefore end in the
    // configured failure text, while a closed connection is reported by a reason of its own that
    // is not in the settings.
    const struct {
        const char* name;
        QString port;
        int exitCode;
        const char* message;
    } cases[] = {
        {"endless zeros over raw TCP", QStringLiteral("tcp://127.0.0.1:%1").arg(zeros.port()), 1,
         "No answer from the sign."},
        {"endless bytes after a Telnet offer", QStringLiteral("rfc2217://127.0.0.1:%1").arg(telnet.port()), 1,
         "No answer from the sign."},
        {"accepts, then closes", QStringLiteral("tcp://127.0.0.1:%1").arg(hangsUp.port()), 1, "closed the connection"},
    };
    for (const auto& c : cases) {
        // Before the receive was bounded, babble held the command for as long as it lasted.
        const CliResult r = runCli({"--settings", settings, "download", LUCEBOX_SOURCE_DIR "/examples/welcome.zt4",
                                    "--port", c.port, "--json"},
                                   60000);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err.toStdString();
        // Either stream may carry the reason, so both are searched.
        EXPECT_TRUE(r.err.contains(c.message) || r.out.contains(c.message))
            << c.name << ": " << r.err.toStdString() << r.out.toStdString();
    }
}

TEST_F(HostileServerTest, ASlowServerIsWaitedForAndSilenceIsToldFromARefusal)
{
    // A small server that serves one connection at a time and answers its negotiation late.
    Rfc2217Sign slow(Misbehaviour(), Rfc2217Sign::Agrees, 3000);
    Rfc2217Sign refusing(Misbehaviour(), Rfc2217Sign::Refuses);
    // A listener that never accepts: the connection is made by the system, nobody answers.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const struct {
        const char* name;
        quint16 port;
        int exitCode;
        const char* message;
    } cases[] = {
        {"answers after 3 s", slow.port(), 0, ""},
        {"answers after 3 s, the second command", slow.port(), 0, ""},
        {"refuses COM-port control", refusing.port(), 4, "does not offer COM-port control"},
        {"says nothing", ntohs(address.sin_port), 4, "did not answer the offer of COM-port control"},
    };
    for (const auto& c : cases) {
        const CliResult r = runCli({"--settings", settings, "download", LUCEBOX_SOURCE_DIR "/examples/welcome.zt4",
                                    "--port", QStringLiteral("rfc2217://127.0.0.1:%1").arg(c.port)});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << c.name << ": " << r.err.toStdString();
    }
    ::close(silent);
}

TEST_F(HostileServerTest, AServerThatFloodsRequestsAndNeverReadsHoldsOnlyItsOwnLine)
{
    HostileServer flood(HostileServer::FloodOptions);
    ASSERT_NE(flood.port(), 0);
    // Its own line: the purge before a retry goes out as the server takes it, without a wait.
    NetworkPort port;
    ASSERT_EQ(port.open(QStringLiteral("rfc2217://127.0.0.1:%1").arg(flood.port())), PortError::None)
        << port.lastError().text().toStdString();
    const QByteArray frame(4096, 'x');
    for (int i = 0; i < 10000; ++i) {  // until neither the server nor the system takes more
        std::uint32_t taken = 0;
        ASSERT_EQ(port.writeAvailable(frame.constData(), std::uint32_t(frame.size()), &taken), PortError::None);
        if (taken == 0) break;
    }
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(port.purge(), PortError::None);
    EXPECT_LT(clock.elapsed(), 500) << "the purge waited for a server that never reads";
    port.close();
    // Beside a good sign in one download: the good sign is served, the flooding one fails.
    Rfc2217Sign good;
    const CliResult r = runCli({"--settings", settings, "download", LUCEBOX_SOURCE_DIR "/examples/welcome.zt4",
                                "--port", QStringLiteral("rfc2217://127.0.0.1:%1").arg(flood.port()), "--port",
                                QStringLiteral("rfc2217://127.0.0.1:%1").arg(good.port()), "--json"});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(r.out).array();
    ASSERT_EQ(rows.size(), 2) << r.out.toStdString();
    for (const QJsonValue& row : rows) {
        const bool isGood = row["port"].toString().endsWith(QString::number(good.port()));
        EXPECT_EQ(row["status"].toInt(), isGood ? 0 : 1) << QJsonDocument(row.toObject()).toJson().toStdString();
    }
}

}  // namespace
