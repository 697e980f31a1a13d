// File > Fleet...: the signs an agent serves, seen from the desk through a real broker, and the
// open project published to one of them.
#include "core/fleet/ImagePayload.h"
#include "core/fleet/SignState.h"
#include "core/settings/SettingsStore.h"
#include "desktop/CommandIds.h"
#include "desktop/FleetTableModel.h"
#include "desktop/FleetWindow.h"
#include "tests/CliRunner.h"
#include "tests/agent/FleetFixture.h"
#include "tests/desktop/SessionKeyring.h"
#include "tests/desktop/UiFixture.h"
#include "tests/simulator/SimulatorProcess.h"

#include <QAction>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

namespace {

// Runs the fleet window against a real broker, agent processes and a simulated sign, and checks
// what its rows and status line say. Messages come in at their own pace, so most checks poll with
// eventually() and give a time limit. A broker is started before its agent, because the agent's
// configuration holds the broker's address. One test passes messages straight to the table model,
// without a broker or a window. The password tests run under a desktop session with or without a
// keyring, and the last one looks at the broker dialog alone. Files go to the fixture's temporary
// directory.
class FleetWindowTest : public UiTest {
protected:
    // A broker that lets in only the user "desk" with the password "desk-pw".
    Broker passwordBroker()
    {
        const QString passwd = path("passwd");
        QProcess make;
        // Given a list of directories, findExecutable searches these two instead of PATH. With -c
        // the password file is created anew, and with -b the password is an argument, so the tool
        // does not stop to prompt for it.
        make.start(QStandardPaths::findExecutable("mosquitto_passwd", {"/usr/bin", "/usr/sbin"}),
                   {"-c", "-b", passwd, "desk", "desk-pw"});
        // The broker is pointed at this file on the next line, so the tool has to have finished
        // writing it first.
        make.waitForFinished(10000);
        return Broker(m_dir.path(), QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(passwd));
    }

    // Site "shop" and sign "window" make the key "shop/window" by which the tests look up the row.
    // The device is the simulator's port, or a path that does not exist where a failing sign is
    // wanted. A second call in the same test would overwrite agent.conf.
    QString agentConfig(const QString& brokerUrl, const QString& device)
    {
        const QString config = path("agent.conf");
        // The three values go in with one arg() call, which replaces them in a single pass, so a
        // percent sign in a path is not taken for a placeholder.
        writeAll(config, QStringLiteral("broker = %1\nsite = shop\nstate-dir = %2\nkeepalive = 5\nsign window = %3\n")
                             .arg(brokerUrl, path("state"), device)
                             .toUtf8());
        return config;
    }
};

TEST_F(FleetWindowTest, TheSignsOfTheBrokerAreListedLiveAndTheProjectIsPublishedToTheSelectedOne)
{
    // Written before start(), which gets its path as an argument and opens it.
    writeTextProject(path("p.zt4"), {"Fleet test"});
    ASSERT_TRUE(start(QByteArray(), {path("p.zt4")}));
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    SimulatorProcess sign({"--no-register", "--dump", path("window.json")});
    ASSERT_TRUE(sign.ok());
    // Comes after the broker and the sign, since the configuration needs the address of the one
    // and the device of the other.
    AgentProcess agent(agentConfig(broker.url(), sign.device()), path("Settings.ini"));

    frame()->setBrokerForThisRun(broker.url());
    frame()->action(kFileFleet)->trigger();
    // The window need not exist yet when trigger() returns, so the pointer is waited for before it
    // is used.
    ASSERT_TRUE(eventually([&] { return frame()->fleetWindow() != nullptr; }));
    FleetWindow* fleet = frame()->fleetWindow();
    FleetTableModel* rows = fleet->model();
    // The sign, its site online, as the agent's messages arrive.
    ASSERT_TRUE(eventually(
        [&] {
            // rowOf() gives an optional that is empty until the sign is known. The test for it
            // stands before the arrow, and && stops there while the row is missing.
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
    // The same call as above, now with a row selected, so it gets past the message about choosing
    // signs.
    fleet->publish();
    // "1 of 1" needs the whole way round: the project goes through the broker to the agent and on
    // to the sign, and the new state comes back. Hence the limit of 30 seconds.
    EXPECT_TRUE(eventually([&] { return fleet->statusLine()->text() == "1 of 1 signs show it."; }, 30000))
        << fleet->statusLine()->text().toStdString();
    EXPECT_EQ(rows->rowOf("shop/window")->standing, FleetModel::Standing::Same);
    // The picture may come later than the state that made the row Same, so it has a wait of its
    // own.
    EXPECT_TRUE(eventually(  // the agent's preview of it
        [&] { return !rows->data(rows->index(0, FleetTableModel::kPicture), Qt::DecorationRole).isNull(); }, 10000));

    // A text to the same sign: the agent draws it and the row says the sign shows it.
    fleet->textField()->setText("Hello fleet");
    fleet->publishText();
    // Read straight after the call, without a wait: this text is set before publishText() returns,
    // and the signs' answers come later.
    EXPECT_EQ(fleet->statusLine()->text(), "Published to 1 signs; their states follow.");
    // The row is already Same from the project published before, so the standing alone would pass
    // at once. Asking for a desired source of kind Text as well makes the wait last until the new
    // state has arrived.
    EXPECT_TRUE(eventually(
        [&] {
            const std::optional<FleetModel::Row> r = rows->rowOf("shop/window");
            return r && r->state && r->state->desiredSource.kind == ContentSource::Text &&
                   r->standing == FleetModel::Standing::Same;
        },
        30000))
        << [&] {
               // The lambda is called on the spot to build the failure text. The streamed part
               // runs only if the expectation fails, so it shows the row as it was after the time
               // ran out.
               auto r = rows->rowOf("shop/window");
               return r && r->state ? (r->state->toJson().toStdString() + " standing " +
                                       FleetModel::standingWord(r->standing).toStdString() + " desired " +
                                       r->desiredSha.toStdString())
                                    : std::string("none");
           }();

    // The agent ends: its site goes offline in the window.
    agent.stop();
    // The broker is still running, so the change reaches the window as a message, and the row
    // stays listed with its last state.
    EXPECT_TRUE(eventually([&] { return rows->rowOf("shop/window")->siteStatus == "offline"; }, 15000));
    fleet->problemsOnly()->setChecked(true);
    // Counted on the model the table shows, where the filter works, and not on the fleet model
    // behind it, which holds the row either way.
    EXPECT_EQ(fleet->table()->model()->rowCount(), 1) << "an offline sign is a problem";
}

TEST_F(FleetWindowTest, ASignThatFailsTheProjectIsCountedApartAndItsRowSaysWhy)
{
    writeTextProject(path("p.zt4"), {"Fleet test"});
    ASSERT_TRUE(start(QByteArray(), {path("p.zt4")}));
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    // A sign whose port is gone: its agent reports the failure, and tries again.
    AgentProcess agent(agentConfig(broker.url(), path("no-such-tty")), path("Settings.ini"));
    frame()->setBrokerForThisRun(broker.url());
    frame()->action(kFileFleet)->trigger();
    ASSERT_TRUE(eventually([&] { return frame()->fleetWindow() != nullptr; }));
    FleetWindow* window = frame()->fleetWindow();
    FleetTableModel* rows = window->model();
    // The sign is listed although its port cannot be opened; without a row there would be nothing
    // to select and publish to.
    ASSERT_TRUE(eventually([&] { return rows->rowOf("shop/window").has_value(); }, 20000));
    window->table()->selectRow(0);
    window->publish();
    EXPECT_TRUE(eventually(
        [&] { return window->statusLine()->text().startsWith("0 of 1 signs show it; 1 failed (their rows say why)"); },
        30000))
        << window->statusLine()->text().toStdString();
    EXPECT_EQ(rows->rowOf("shop/window")->standing, FleetModel::Standing::Failed);
    EXPECT_TRUE(rows->data(rows->index(0, FleetTableModel::kState), Qt::DisplayRole).toString().startsWith("failed"))
        << rows->data(rows->index(0, FleetTableModel::kState), Qt::DisplayRole).toString().toStdString();
}

TEST_F(FleetWindowTest, ASignWhoseAgentSentNoPreviewShowsTheImageItHoldsDrawnHere)
{
    writeTextProject(path("p.zt4"), {"Drawn here"});
    const CliResult exported = runCli({"export", path("p.zt4"), "--out", m_dir.path()});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    const QByteArray code = readAll(path("code.bin"));
    // The SHA-256 in hex is what ties the state to the image: the state names it, and the payload
    // sent later holds the bytes that hash to it.
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(code, QCryptographicHash::Sha256).toHex());
    FleetTableModel rows("English", FleetTopics());
    // The sign's state says it holds the image; no preview comes, the image is on its topic.
    SignState state;
    state.sha256 = state.appliedSha256 = sha;
    state.result = "ok";
    // take() is handed a topic and a payload as if they had come from the broker. No event loop
    // runs here, so flush() is called before the rows are read.
    rows.take("lucebox/shop/window/state", state.toJson());
    rows.flush();
    ASSERT_EQ(rows.rowCount(), 1);
    const QModelIndex picture = rows.index(0, FleetTableModel::kPicture);
    // The state has named an image by its hash, but its bytes have not come, so the cell must be
    // empty and not hold a blank picture.
    EXPECT_TRUE(rows.data(picture, Qt::DecorationRole).isNull()) << "nothing to draw yet";
    rows.take("lucebox/shop/window/image/set", encodeImagePayload(code, QDateTime::currentDateTimeUtc()));
    rows.flush();
    const QPixmap drawn = rows.data(picture, Qt::DecorationRole).value<QPixmap>();
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn.height(), 32);
    // Lit dots in the preview's green: the text is drawn, not an empty sign.
    const QImage dots = drawn.toImage();
    int lit = 0;
    // A pixel counts as lit if its green value is above 128, so dark background and unlit dots add
    // nothing. More than 20 such pixels are asked for, which an empty sign would not reach.
    for (int y = 0; y < dots.height(); ++y)
        for (int x = 0; x < dots.width(); ++x) lit += qGreen(dots.pixel(x, y)) > 0x80;
    EXPECT_GT(lit, 20);
    // A payload that is no image draws nothing and breaks nothing (the sign it names is listed).
    rows.take("lucebox/shop/door/image/set", "not an image");
    rows.flush();
    // Both sides of the comparison are booleans: the picture is missing exactly where the key is
    // not "shop/window". That covers the bad payload's row and shows that the good picture
    // survived it, in whatever order the rows stand.
    for (int r = 0; r < rows.rowCount(); ++r)
        EXPECT_EQ(rows.data(rows.index(r, FleetTableModel::kPicture), Qt::DecorationRole).isNull(),
                  rows.keyAt(r) != "shop/window")
            << rows.keyAt(r).toStdString();
}

TEST_F(FleetWindowTest, AMessageLargerThanAnyPayloadIsNotSentToTheWindow)
{
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    // 17 MiB retained on a sign's image topic (more than the largest schedule, 16 MiB), and a
    // small one on another's: the window is sent the small one only.
    ASSERT_TRUE(publishRetained(broker.port(), "lucebox/evil/huge/image/set", QByteArray(17 * 1024 * 1024, 'x')));
    ASSERT_TRUE(publishRetained(broker.port(), "lucebox/shop/small/image/set", "not an image either"));
    // Made directly and not through the main window, so this test needs no start().
    FleetWindow fleet("English", Configuration::read(), broker.url(), nullptr);
    fleet.connectToBroker();
    FleetTableModel* rows = fleet.model();
    ASSERT_TRUE(eventually([&] { return rows->rowOf("shop/small").has_value(); }, 10000));
    // The small message has arrived by now; the extra half second gives the large one time to show
    // up if it were sent, without which its missing row would prove little.
    settle(500);
    EXPECT_FALSE(rows->rowOf("evil/huge").has_value());
    // Still connected: the oversized message did not cost the window its connection.
    EXPECT_TRUE(fleet.statusLine()->text().startsWith("Connected to ")) << fleet.statusLine()->text().toStdString();
}

TEST_F(FleetWindowTest, ABrokerThatRefusesOrAWrongPasswordIsSaidWithTheReason)
{
    ASSERT_TRUE(start());
    // A port on the loopback address that was just found free has no listener, so the connection
    // is refused at once instead of timing out.
    const QString nobody = QStringLiteral("mqtt://127.0.0.1:%1").arg(freeLoopbackPort());
    FleetWindow fleet("English", Configuration::read(), nobody, nullptr);
    fleet.connectToBroker();
    EXPECT_TRUE(eventually([&] { return fleet.statusLine()->text().startsWith("The broker " + nobody); }, 10000))
        << fleet.statusLine()->text().toStdString();
    EXPECT_TRUE(fleet.statusLine()->text().contains("refused")) << fleet.statusLine()->text().toStdString();

    // A wrong password, in both languages, on a desktop without a keyring: asked, saying why it
    // is asked each time; refused with the broker's reason, never shown, and not tried again
    // until Connect is pressed.
    SessionKeyring session(m_dir.path(), SessionKeyring::NoKeyring);
    ASSERT_TRUE(session.ok()) << session.why().toStdString();
    Broker broker = passwordBroker();
    ASSERT_TRUE(broker.ok());
    Configuration withUser = Configuration::read();
    withUser.brokerUser = QStringLiteral("desk");
    // Each tuple holds the language, the start of the status line in it, and the start of the
    // reason given with the password question.
    for (const auto& [language, said, why] : {std::tuple{"English", "The broker ", "No keyring keeps passwords"},
                                              std::tuple{"简体中文", "代理服务器 ", "此桌面没有"}}) {
        SCOPED_TRACE(language);
        const QString section = QString::fromUtf8(language);
        FleetWindow wrong(section, withUser, broker.url(), nullptr);
        QStringList asked;
        // Stands in for the password dialog: it notes the reason it is given and answers with a
        // password the broker does not know.
        wrong.askPassword = [&](const UserMessage& reason) -> std::optional<QString> {
            asked << messageText(section, reason, Fallback::Always);
            return QStringLiteral("wrong-pw");
        };
        wrong.connectToBroker();
        // Checked without a wait, because the question is asked before connectToBroker() returns.
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].startsWith(QString::fromUtf8(why))) << asked[0].toStdString();
        EXPECT_TRUE(asked[0].contains("org.freedesktop.secrets")) << "the keyring's reason: " << asked[0].toStdString();
        EXPECT_TRUE(eventually([&] { return wrong.statusLine()->text().contains("Not authorized"); }, 10000))
            << wrong.statusLine()->text().toStdString();
        EXPECT_TRUE(wrong.statusLine()->text().startsWith(QString::fromUtf8(said)))
            << wrong.statusLine()->text().toStdString();
        EXPECT_FALSE(wrong.statusLine()->text().contains("wrong-pw"));
        // The button has to be enabled again first, since click() does nothing on a disabled one.
        EXPECT_TRUE(eventually([&] { return wrong.connectButton()->isEnabled(); }));
        // Connect asks again, and the broker refuses again.
        wrong.statusLine()->clear();
        wrong.connectButton()->click();
        // Exactly one question for each attempt: none was asked between the refusal and the click.
        EXPECT_EQ(asked.size(), 2);
        EXPECT_TRUE(eventually([&] { return wrong.statusLine()->text().contains("Not authorized"); }, 10000))
            << wrong.statusLine()->text().toStdString();
        EXPECT_TRUE(eventually([&] { return wrong.connectButton()->isEnabled(); }));
    }

    // An empty address is answered at once with advice, and no connection is tried.
    FleetWindow none("English", Configuration::read(), QString(), nullptr);
    none.connectToBroker();
    EXPECT_EQ(none.statusLine()->text(), "No broker is set: choose File > Broker... first.");
}

TEST_F(FleetWindowTest, ThePasswordIsKeptInTheDesktopsKeyringAndARefusedOneIsForgotten)
{
    SessionKeyring keyring(m_dir.path(), SessionKeyring::WithKeyring);
    ASSERT_TRUE(keyring.ok()) << keyring.why().toStdString();
    Broker broker = passwordBroker();
    ASSERT_TRUE(broker.ok());
    ASSERT_TRUE(start());

    // File > Broker...: the address and the user go to Settings.ini, the password to the keyring.
    whenModal([&](QWidget* dialog) {
        ASSERT_NE(dialog, nullptr);
        for (QLineEdit* field : dialog->findChildren<QLineEdit*>()) {
            if (field->accessibleName().startsWith("Address")) field->setText(broker.url());
            if (field->accessibleName().startsWith("User")) field->setText("desk");
            if (field->accessibleName().startsWith("Password")) {
                EXPECT_TRUE(field->isEnabled()) << "a keyring runs";
                field->setText("desk-pw");
            }
        }
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    frame()->action(kFileBroker)->trigger();  // the dialog opens once the menu's event has been handled
    ASSERT_TRUE(eventually([&] { return readAll(path("Settings.ini")).contains("BROKER_USER=desk"); }));
    // User and address together name the entry, so passwords for other users or brokers are kept
    // apart.
    const QString entry = QStringLiteral("desk@") + broker.url();
    EXPECT_EQ(keyring.lookup({"server", "Lucebox broker", "user", entry}), "desk-pw");
    EXPECT_FALSE(readAll(path("Settings.ini")).contains("desk-pw"));
    EXPECT_FALSE(keyring.keyringFiles().contains("desk-pw")) << "the keyring keeps it encrypted";

    // The Fleet window connects with it, asking nothing.
    frame()->action(kFileFleet)->trigger();
    ASSERT_TRUE(eventually([&] { return frame()->fleetWindow() != nullptr; }));
    FleetWindow* fleet = frame()->fleetWindow();
    int asked = 0;
    // Answers with no password, so a connection made below can have used nothing but the one from
    // the keyring.
    fleet->askPassword = [&](const UserMessage&) -> std::optional<QString> {
        ++asked;
        return std::nullopt;
    };
    EXPECT_TRUE(eventually([&] { return fleet->statusLine()->text().startsWith("Connected to "); }, 10000))
        << fleet->statusLine()->text().toStdString();
    EXPECT_EQ(asked, 0);
    fleet->close();

    // A kept password the broker refuses is forgotten; Connect asks, saying it will be kept, and
    // keeps the one that works.
    ASSERT_EQ(storeBrokerPassword(broker.url(), "desk", "old-pw").status, KeyringAnswer::Stored);
    Configuration withUser = Configuration::read();
    withUser.brokerUser = QStringLiteral("desk");
    FleetWindow again("English", withUser, broker.url(), nullptr);
    QStringList why;
    again.askPassword = [&](const UserMessage& reason) -> std::optional<QString> {
        why << messageText("English", reason, Fallback::Always);
        return QStringLiteral("desk-pw");
    };
    again.connectToBroker();
    EXPECT_TRUE(eventually([&] { return again.statusLine()->text().contains("Not authorized"); }, 10000))
        << again.statusLine()->text().toStdString();
    // The first attempt took the kept password without a question, which is why the refusal above
    // comes from "old-pw".
    EXPECT_TRUE(why.isEmpty());
    EXPECT_TRUE(eventually([&] { return again.connectButton()->isEnabled(); }));
    // An empty answer means the entry is gone, so the next Connect has to ask.
    EXPECT_EQ(keyring.lookup({"server", "Lucebox broker", "user", entry}), "");
    again.connectButton()->click();
    EXPECT_EQ(why, QStringList{"The password of " + entry + " is kept in the desktop's keyring once it is given."});
    EXPECT_TRUE(eventually([&] { return again.statusLine()->text().startsWith("Connected to "); }, 10000))
        << again.statusLine()->text().toStdString();
    EXPECT_EQ(keyring.lookup({"server", "Lucebox broker", "user", entry}), "desk-pw");
}

TEST_F(FleetWindowTest, WithoutAKeyringTheBrokerDialogSaysThePasswordIsAskedEachTime)
{
    SessionKeyring session(m_dir.path(), SessionKeyring::NoKeyring);
    ASSERT_TRUE(session.ok()) << session.why().toStdString();
    ASSERT_TRUE(start());
    for (const char* language : {"English", "简体中文"}) {
        SCOPED_TRACE(language);
        SettingsStore settings;
        QString note;
        // Starts as true, so the check below also fails if the dialog has no password field.
        bool passwordOn = true;
        whenModal([&](QWidget* dialog) {
            ASSERT_NE(dialog, nullptr);
            // The field is found by its echo mode and the note by its word wrap, because names and
            // labels change with the language.
            for (QLineEdit* field : dialog->findChildren<QLineEdit*>())
                if (field->echoMode() == QLineEdit::Password) passwordOn = field->isEnabled();
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (label->wordWrap()) note = label->text();
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        });
        // The call returns once the handler has pressed Cancel, so note and passwordOn are filled
        // in by then; false means nothing was accepted.
        EXPECT_FALSE(editBrokerSettings(frame(), QString::fromUtf8(language), settings));
        EXPECT_FALSE(passwordOn);
        EXPECT_TRUE(note.startsWith(QString::fromUtf8(
            std::string(language) == "English" ? "No keyring keeps passwords" : "此桌面没有可保存密码的密钥环")))
            << note.toStdString();
        EXPECT_TRUE(note.contains("org.freedesktop.secrets")) << note.toStdString();
    }
}

}  // namespace
