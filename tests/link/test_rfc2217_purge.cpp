// Over RFC 2217 the server's buffers are purged when the line is opened and before a frame is
// tried again, not before every frame: a purge is a round trip the server makes the next frame
// wait for.
#include "tests/CliRunner.h"
#include "tests/TestSupport.h"
#include "tests/link/Rfc2217Sign.h"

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
        // Each frame the sign dropped was tried again, after a purge; the first frame's was at open.
        const int retries = c.misbehaviour.dropEvery ? sign.frames() / c.misbehaviour.dropEvery : 0;
        EXPECT_EQ(sign.purges(), 1 + retries) << c.name << ": " << sign.frames() << " frames";
        EXPECT_TRUE(r.out.contains(QStringLiteral("\"retries\": %1").arg(retries).toUtf8())) << r.out.toStdString();
    }
}

}  // namespace
