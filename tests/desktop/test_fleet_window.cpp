// File > Fleet...: the signs an agent serves, seen from the desk through a real broker, and the
// open project published to one of them.
#include "desktop/CommandIds.h"
#include "desktop/FleetTableModel.h"
#include "desktop/FleetWindow.h"
#include "tests/agent/FleetFixture.h"
#include "tests/desktop/UiFixture.h"
#include "tests/simulator/SimulatorProcess.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

namespace {

class FleetWindowTest : public UiTest {
protected:
    QString agentConfig(const QString& brokerUrl, const QString& device)
    {
        const QString config = path("agent.conf");
        writeAll(config, QStringLiteral("broker = %1\nsite = shop\nstate-dir = %2\nkeepalive = 5\nsign window = %3\n")
                             .arg(brokerUrl, path("state"), device)
                             .toUtf8());
        return config;
    }
};

TEST_F(FleetWindowTest, TheSignsOfTheBrokerAreListedLiveAndTheProjectIsPublishedToTheSelectedOne)
{
    writeTextProject(path("p.zt4"), {"Fleet test"});
    ASSERT_TRUE(start(QByteArray(), {path("p.zt4")}));
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    SimulatorProcess sign({"--no-register", "--dump", path("window.json")});
    ASSERT_TRUE(sign.ok());
    AgentProcess agent(agentConfig(broker.url(), sign.device()), path("Settings.ini"));

    frame()->setBrokerForThisRun(broker.url());
    frame()->action(kFileFleet)->trigger();
    ASSERT_TRUE(eventually([&] { return frame()->fleetWindow() != nullptr; }));
    FleetWindow* fleet = frame()->fleetWindow();
    FleetTableModel* rows = fleet->model();
    // The sign, its site online, as the agent's messages arrive.
    ASSERT_TRUE(eventually(
        [&] {
            return rows->rowCount() == 1 && rows->rowOf("shop/window") &&
                   rows->rowOf("shop/window")->siteStatus == "online";
        },
        20000));
    EXPECT_TRUE(fleet->statusLine()->text().startsWith("Connected to ")) << fleet->statusLine()->text().toStdString();
    EXPECT_TRUE(fleet->summaryLine()->text().startsWith("1 of 1 sites online; 1 signs:"))
        << fleet->summaryLine()->text().toStdString();
    EXPECT_EQ(rows->data(rows->index(0, FleetTableModel::kSign), Qt::DisplayRole).toString(), "shop/window");
    EXPECT_TRUE(rows->data(rows->index(0, FleetTableModel::kSite), Qt::DisplayRole).toString().startsWith("online"));

    // Nothing chosen: said, nothing published.
    fleet->publish();
    EXPECT_EQ(fleet->statusLine()->text(), "Select the signs to publish to, or name a group.");

    // The open project to the selected sign: the row follows until the sign shows it.
    fleet->table()->selectRow(0);
    fleet->publish();
    EXPECT_TRUE(eventually([&] { return fleet->statusLine()->text() == "1 of 1 signs show it."; }, 30000))
        << fleet->statusLine()->text().toStdString();
    EXPECT_EQ(rows->rowOf("shop/window")->standing, FleetModel::Standing::Same);
    EXPECT_TRUE(eventually(  // the agent's preview of it
        [&] { return !rows->data(rows->index(0, FleetTableModel::kPicture), Qt::DecorationRole).isNull(); }, 10000));

    // A text to the same sign: the agent draws it and the row says the sign shows it.
    fleet->textField()->setText("Hello fleet");
    fleet->publishText();
    EXPECT_EQ(fleet->statusLine()->text(), "Published to 1 signs; their states follow.");
    EXPECT_TRUE(eventually(
        [&] {
            const std::optional<FleetModel::Row> r = rows->rowOf("shop/window");
            return r && r->state && r->state->desiredSource.kind == ContentSource::Text &&
                   r->standing == FleetModel::Standing::Same;
        },
        30000))
        << [&] {
               auto r = rows->rowOf("shop/window");
               return r && r->state ? (r->state->toJson().toStdString() + " standing " +
                                       FleetModel::standingWord(r->standing).toStdString() + " desired " +
                                       r->desiredSha.toStdString())
                                    : std::string("none");
           }();

    // The agent ends: its site goes offline in the window.
    agent.stop();
    EXPECT_TRUE(eventually([&] { return rows->rowOf("shop/window")->siteStatus == "offline"; }, 15000));
    fleet->problemsOnly()->setChecked(true);
    EXPECT_EQ(fleet->table()->model()->rowCount(), 1) << "an offline sign is a problem";
}

TEST_F(FleetWindowTest, ABrokerThatRefusesOrAWrongPasswordIsSaidWithTheReason)
{
    ASSERT_TRUE(start());
    const QString nobody = QStringLiteral("mqtt://127.0.0.1:%1").arg(freeLoopbackPort());
    FleetWindow fleet("English", Configuration::read(), nobody, nullptr);
    fleet.connectToBroker();
    EXPECT_TRUE(eventually([&] { return fleet.statusLine()->text().startsWith("The broker " + nobody); }, 10000))
        << fleet.statusLine()->text().toStdString();
    EXPECT_TRUE(fleet.statusLine()->text().contains("refused")) << fleet.statusLine()->text().toStdString();

    // A wrong password, in both languages: said with the broker's reason; the password is asked
    // (no keyring is used) and never shown.
    const QString passwd = path("passwd");
    QProcess make;
    make.start(QStandardPaths::findExecutable("mosquitto_passwd", {"/usr/bin", "/usr/sbin"}),
               {"-c", "-b", passwd, "desk", "desk-pw"});
    ASSERT_TRUE(make.waitForFinished(10000));
    Broker broker(m_dir.path(), QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(passwd));
    ASSERT_TRUE(broker.ok());
    Configuration withUser = Configuration::read();
    withUser.brokerUser = QStringLiteral("desk");
    for (const auto& [language, said] : {std::pair{"English", "The broker "}, std::pair{"简体中文", "代理服务器 "}}) {
        SCOPED_TRACE(language);
        FleetWindow wrong(QString::fromUtf8(language), withUser, broker.url(), nullptr);
        int asked = 0;
        wrong.askPassword = [&]() -> std::optional<QString> {
            ++asked;
            return QStringLiteral("wrong-pw");
        };
        wrong.connectToBroker();
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(eventually([&] { return wrong.statusLine()->text().contains("Not authorized"); }, 10000))
            << wrong.statusLine()->text().toStdString();
        EXPECT_TRUE(wrong.statusLine()->text().startsWith(QString::fromUtf8(said)))
            << wrong.statusLine()->text().toStdString();
        EXPECT_FALSE(wrong.statusLine()->text().contains("wrong-pw"));
    }

    FleetWindow none("English", Configuration::read(), QString(), nullptr);
    none.connectToBroker();
    EXPECT_EQ(none.statusLine()->text(), "No broker is set: choose File > Broker... first.");
}

}  // namespace
