// Network servers that misbehave: every download against them ends, with its reason.
#include "tests/CliRunner.h"
#include "tests/TestSupport.h"
#include "tests/link/HostileServer.h"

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

}  // namespace
