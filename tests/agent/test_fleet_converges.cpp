// The fleet ends in one answer whatever the order: two agents and the fleet view take the same
// content for signs whose group images carry the same moment, keep it through restarts, re-serve
// a cleared topic at once, and are not pinned by a moment far ahead; each retained topic reaches
// an agent once however many of its signs it concerns.
#include "core/fleet/ImagePayload.h"
#include "tests/agent/FleetFixture.h"

#include <QJsonArray>

namespace {

class FleetConvergesTest : public AgentTest {
protected:
    // fleet --json, by SITE/SIGN.
    QHash<QString, QJsonObject> fleetRows(const Broker& broker)
    {
        const CliResult fleet = runCli({"--settings", settings, "fleet", "--broker", broker.url(), "--json"});
        EXPECT_EQ(fleet.exitCode, 0) << fleet.err.toStdString();
        QHash<QString, QJsonObject> rows;
        for (const QJsonValue& v : QJsonDocument::fromJson(fleet.out).array())
            rows[v["site"].toString() + "/" + v["sign"].toString()] = v.toObject();
        return rows;
    }
    static QString shaOf(const QByteArray& code) { return QString::fromLatin1(sha256Hex(code)); }
};

const QDateTime kMoment(QDate(2026, 12, 15), QTime(18, 0, 0, 250), Qt::UTC);

TEST_F(FleetConvergesTest, TwoAgentsAndTheFleetViewTakeOneAnswerForEqualMoments)
{
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    auto window = sign("window");
    auto door = sign("door");
    const QByteArray a = codeOf(LUCEBOX_SOURCE_DIR "/examples/welcome.zt4");
    const QByteArray b = codeOf(dimmerProject());
    ASSERT_NE(shaOf(a), shaOf(b));
    // Two sites, a sign each, both in the groups "all" and "half".
    const QString shop = writeSiteConfig(
        "shop", broker.url(), {"sign window = " + window->device(), "group all = window", "group half = window"});
    const QString depot = writeSiteConfig("depot", broker.url(),
                                          {"sign door = " + door->device(), "group all = door", "group half = door"});
    Watcher watcher(broker.port());
    auto applied = [&](const char* site, const char* name, const QString& sha) {
        return waitFor([&] { return watcher.state(site, name).appliedSha256 == sha; }, 15000);
    };
    {
        AgentProcess shopAgent(shop, settings), depotAgent(depot, settings);
        // The same millisecond on both groups, published in either order: "all" comes first by name.
        ASSERT_TRUE(publishRetained(broker.port(), "lucebox/group/half/image/set", encodeImagePayload(b, kMoment)));
        ASSERT_TRUE(publishRetained(broker.port(), "lucebox/group/all/image/set", encodeImagePayload(a, kMoment)));
        EXPECT_TRUE(applied("shop", "window", shaOf(a))) << shopAgent.output().toStdString();
        EXPECT_TRUE(applied("depot", "door", shaOf(a))) << depotAgent.output().toStdString();
        EXPECT_EQ(watcher.state("shop", "window").desiredSource.group, "all");
        QHash<QString, QJsonObject> rows = fleetRows(broker);
        EXPECT_EQ(rows["shop/window"]["desired"].toString(), shaOf(a));
        EXPECT_EQ(rows["depot/door"]["desired"].toString(), shaOf(a));
        EXPECT_TRUE(rows["depot/door"]["same"].toBool());
        EXPECT_EQ(rows["depot/door"]["from"].toString(), "all");
    }
    // Restarted with nothing changed on the broker: the same answer, and no sign downloads again.
    const int windowFrames = downloadFrames("window"), doorFrames = downloadFrames("door");
    AgentProcess shopAgent(shop, settings), depotAgent(depot, settings);
    ASSERT_TRUE(waitFor([&] { return watcher.last.value("lucebox/depot/status") == "online"; }, 10000));
    QThread::msleep(1500);
    EXPECT_EQ(downloadFrames("window"), windowFrames);
    EXPECT_EQ(downloadFrames("door"), doorFrames);

    // The group that wins is cleared: every sign takes what now wins, at once.
    ASSERT_TRUE(publishRetained(broker.port(), "lucebox/group/all/image/set", QByteArray()));
    EXPECT_TRUE(applied("shop", "window", shaOf(b))) << shopAgent.output().toStdString();
    EXPECT_TRUE(applied("depot", "door", shaOf(b)));
    EXPECT_TRUE(fleetRows(broker)["shop/window"]["same"].toBool());
    // The sign's own topic at the same millisecond as a group wins over it.
    ASSERT_TRUE(publishRetained(broker.port(), "lucebox/shop/window/image/set", encodeImagePayload(a, kMoment)));
    ASSERT_TRUE(publishRetained(broker.port(), "lucebox/group/half/image/set", encodeImagePayload(b, kMoment)));
    EXPECT_TRUE(applied("shop", "window", shaOf(a)));
    EXPECT_EQ(watcher.state("depot", "door").appliedSha256, shaOf(b)) << "the other site has no own image";
    const QHash<QString, QJsonObject> rows = fleetRows(broker);
    EXPECT_EQ(rows["shop/window"]["desired"].toString(), shaOf(a));
    EXPECT_EQ(rows["shop/window"]["from"].toString(), "sign");
    EXPECT_EQ(rows["depot/door"]["desired"].toString(), shaOf(b));
}

TEST_F(FleetConvergesTest, AMomentFarAheadDoesNotPinTheSign)
{
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    auto window = sign("window");
    const QByteArray a = codeOf(LUCEBOX_SOURCE_DIR "/examples/welcome.zt4");
    Watcher watcher(broker.port());
    AgentProcess agent(writeConfig(broker.url(), {"sign window = " + window->device(), "group all = window"}),
                       settings);
    ASSERT_TRUE(waitFor([&] { return watcher.state("shop", "window").result == "ok"; }, 15000));
    const QDateTime farAhead(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    ASSERT_TRUE(publishRetained(broker.port(), "lucebox/group/all/image/set", encodeImagePayload(a, farAhead)));
    ASSERT_TRUE(waitFor([&] { return watcher.state("shop", "window").appliedSha256 == shaOf(a); }, 15000));
    // The state says how it counts the group's image: at its arrival, bounded.
    const SignState held = watcher.state("shop", "window");
    ASSERT_EQ(held.sources.size(), 1);
    EXPECT_TRUE(held.sources[0].bounded);
    EXPECT_LT(held.sources[0].moment, QDateTime::currentDateTimeUtc().addSecs(5));
    EXPECT_TRUE(agent.output().contains("counts as published at")) << agent.output().toStdString();
    // An honest publish to the sign afterwards wins, and every view says so.
    QThread::msleep(50);
    const CliResult r = publish(broker, "shop/window", 20, dimmerProject());
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    ASSERT_TRUE(waitFor([&] { return watcher.state("shop", "window").appliedSha256 != shaOf(a); }, 5000));
    const QString honest = watcher.state("shop", "window").appliedSha256;
    const QHash<QString, QJsonObject> rows = fleetRows(broker);
    EXPECT_EQ(rows["shop/window"]["desired"].toString(), honest);
    EXPECT_TRUE(rows["shop/window"]["same"].toBool());
    // A restart keeps counting the group's image at its first arrival: the honest image holds.
    agent.stop();
    const int frames = downloadFrames("window");
    AgentProcess again(path("agent.conf"), settings);
    ASSERT_TRUE(waitFor([&] { return watcher.last.value("lucebox/shop/status") == "online"; }, 10000));
    QThread::msleep(1500);
    EXPECT_EQ(downloadFrames("window"), frames) << again.output().toStdString();
}

TEST_F(FleetConvergesTest, EachTopicReachesTheAgentOnceHoweverManySignsItConcerns)
{
    Broker broker(m_dir.path(), "log_type all\nlog_dest stdout\n");
    ASSERT_TRUE(broker.ok());
    std::vector<std::unique_ptr<SimulatorProcess>> signs;
    QStringList lines;
    for (const char* name : {"a", "b", "c", "d"}) {
        signs.push_back(sign(name));
        lines << QStringLiteral("sign %1 = %2").arg(name, signs.back()->device());
    }
    lines << "group all = a b c d";
    ASSERT_TRUE(publishRetained(broker.port(), "lucebox/group/all/image/set",
                                encodeImagePayload(codeOf(LUCEBOX_SOURCE_DIR "/examples/welcome.zt4"), kMoment)));
    Watcher watcher(broker.port());
    AgentProcess agent(writeConfig(broker.url(), lines), settings);
    ASSERT_TRUE(waitFor([&] { return watcher.state("shop", "d").result == "ok"; }, 20000));
    auto sent = [&] {
        int n = 0;
        for (const QByteArray& line : broker.output().split('\n'))
            n += line.contains("Sending PUBLISH to lucebox-agent-shop") &&
                 line.contains("'lucebox/group/all/image/set'");
        return n;
    };
    ASSERT_TRUE(waitFor([&] { return sent() > 0; }, 5000)) << broker.output().toStdString();
    QThread::msleep(500);
    waitFor([] { return false; }, 200);  // the broker's last lines are read
    EXPECT_EQ(sent(), 1) << broker.output().toStdString();
}

}  // namespace
