// A site's own broker bridged to the centre's, as docs/fleet.md configures it: the centre's publish
// reaches the sign through the bridge and the states come back; with the bridge cut, the site
// goes on (its schedule runs, its states wait on its broker) and the centre says the site is
// offline; when the bridge is back, the centre's view is whole again.
#include "tests/agent/FleetFixture.h"

#include <QJsonArray>

namespace {

class FleetBridgeTest : public AgentTest {
protected:
    // The bridge of docs/fleet.md, for site shop, to the centre on centrePort.
    QString bridge(quint16 centrePort) const
    {
        const QByteArray readme = readAll(LUCEBOX_SOURCE_DIR "/docs/fleet.md");
        const qsizetype from = readme.indexOf("connection centre");
        const qsizetype to = readme.indexOf("```", from);
        EXPECT_GT(from, 0) << "the bridge configuration in docs/fleet.md";
        QString text = QString::fromUtf8(readme.mid(from, to - from));
        text.replace(QStringLiteral("centre.example.net:8883"), QStringLiteral("127.0.0.1:%1").arg(centrePort));
        text.replace(QStringLiteral("shop-12"), QStringLiteral("shop"));
        // The test's brokers speak plain MQTT on loopback, without passwords.
        QStringList kept;
        for (const QString& line : text.split(u'\n'))
            if (!line.startsWith(QLatin1String("bridge_cafile")) &&
                !line.startsWith(QLatin1String("remote_password")) &&
                !line.startsWith(QLatin1String("remote_username")))
                kept << line;
        return kept.join(u'\n') + u'\n';
    }
};

TEST_F(FleetBridgeTest, TheCentreReachesTheSignThroughTheSitesBrokerAndSeesItWholeAfterACut)
{
    auto centre = std::make_unique<Broker>(m_dir.path());
    ASSERT_TRUE(centre->ok());
    const quint16 centrePort = centre->port();
    Broker site(m_dir.path(), bridge(centrePort));
    ASSERT_TRUE(site.ok());
    auto window = sign("window");
    AgentProcess agent(writeConfig(site.url(), {"sign window = " + window->device(), "group all = window"}), settings);
    auto centreWatcher = std::make_unique<Watcher>(centrePort);
    ASSERT_TRUE(waitFor([&] { return centreWatcher->last.value("lucebox/shop/status") == "online"; }, 15000))
        << site.output().toStdString();
    // Published at the centre, to the group: through the bridge to the sign, and its state back.
    const CliResult r = publish(*centre, "group/all");
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    ASSERT_TRUE(waitFor([&] { return !dump("window").value("messageData").toString().isEmpty(); }, 5000));

    // The centre goes away (the line to it is cut): the site goes on, and keeps its states.
    centreWatcher.reset();
    centre->killHard();
    writeTextProject(path("day.zt4"), {"Day"});
    writeAll(path("schedule.json"), R"({"zone": "Europe/Berlin", "entries": [
        {"name": "day", "project": "day.zt4", "from": "00:00", "to": "24:00"}]})");
    const CliResult local = runCli({"--settings", settings, "schedule", "publish", path("schedule.json"), "--broker",
                                    site.url(), "--to", "shop/window"});
    ASSERT_EQ(local.exitCode, 0) << local.err.toStdString();
    Watcher siteWatcher(site.port());
    ASSERT_TRUE(waitFor([&] { return siteWatcher.state("shop", "window").entry == "day"; }, 15000));
    const QString onSchedule = siteWatcher.state("shop", "window").appliedSha256;

    // The centre back, empty: the bridge comes back and the centre's view is whole again.
    centre = std::make_unique<Broker>(m_dir.path(), QString(), centrePort);
    ASSERT_TRUE(centre->ok());
    Watcher back(centrePort);
    EXPECT_TRUE(waitFor(
        [&] {
            return back.last.value("lucebox/shop/status") == "online" &&
                   back.state("shop", "window").appliedSha256 == onSchedule &&
                   back.state("shop", "window").entry == "day";
        },
        30000))
        << site.output().toStdString();
    const CliResult fleet = runCli({"--settings", settings, "fleet", "--broker", centre->url(), "--json"});
    const QJsonArray rows = QJsonDocument::fromJson(fleet.out).array();
    ASSERT_EQ(rows.size(), 1) << fleet.out.toStdString();
    EXPECT_TRUE(rows[0]["online"].toBool());

    // The site's box goes away with its bridge: the centre says the site is offline.
    site.killHard();
    EXPECT_TRUE(waitFor([&] { return back.last.value("lucebox/shop/status") == "0"; }, 30000));
    const CliResult gone = runCli({"--settings", settings, "fleet", "--broker", centre->url(), "--json"});
    EXPECT_EQ(QJsonDocument::fromJson(gone.out).array().at(0)["standing"].toString(), "offline")
        << gone.out.toStdString();
}

}  // namespace
