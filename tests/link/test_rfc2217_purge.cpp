// Over RFC 2217 the server's buffers are purged when the line is opened and before a frame is
// tried again, not before every frame: a purge is a round trip the server makes the next frame
// wait for.
#include "tests/CliRunner.h"
#include "tests/TestSupport.h"
#include "tests/link/Rfc2217Sign.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

class Rfc2217PurgeTest : public TempDirTest {};

TEST_F(Rfc2217PurgeTest, TheServerIsPurgedAtOpenAndBeforeEachRetryOnly)
{
    const QString settings = useSettings("[CONFIGURATION]\nTIMEOUT=150\nRETRY_TIMES=3\n");
    Misbehaviour dropsEveryFifth;
    dropsEveryFifth.dropEvery = 5;
    const struct {
        const char* name;
        Misbehaviour misbehaviour;
    } cases[] = {{"a sign that answers every frame", Misbehaviour()}, {"a sign that drops every 5th", dropsEveryFifth}};
    for (const auto& c : cases) {
        Rfc2217Sign sign(c.misbehaviour);
        ASSERT_NE(sign.port(), 0);
        const CliResult r = runCli({"--settings", settings, "download", LUCEBOX_SOURCE_DIR "/examples/welcome.zt4",
                                    "--port", QStringLiteral("rfc2217://127.0.0.1:%1").arg(sign.port()), "--json"});
        ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.err.toStdString();
        // One purge at open and one before each retry the command line reports (a busy machine may
        // add retries of its own), and none before the other frames.
        const int retries = QJsonDocument::fromJson(r.out).array().at(0).toObject().value("retries").toInt(-1);
        ASSERT_GE(retries, 0) << r.out.toStdString();
        EXPECT_EQ(sign.purges(), 1 + retries) << c.name << ": " << sign.frames() << " frames";
        if (c.misbehaviour.dropEvery) {
            EXPECT_GE(retries, sign.frames() / c.misbehaviour.dropEvery) << c.name;
        }
        EXPECT_LT(sign.purges(), sign.frames()) << c.name;
    }
}

}  // namespace
