// The agent end to end: a real broker (mosquitto, started by the test), simulated signs on
// pseudo-terminals, the agent as a separate process, and the command line publishing.
#include "core/base/HelperThreads.h"
#include "core/fleet/ImagePayload.h"
#include "core/project/ProjectFile.h"
#include "tests/agent/FleetFixture.h"
#include "tests/link/PacedPeers.h"
#include "tests/simulator/SimulatorProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace {

TEST_F(AgentTest, AnImageReachesItsSignsAndTheStatesCarryItsHash)
{
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    auto window = sign("window");
    auto counter = sign("counter");
    auto door = sign("door");
    AgentProcess agent(
        writeConfig(broker.url(), {"sign window = " + window->device(), "sign counter = " + counter->device(),
                                   "sign door = " + door->device(), "group front = window counter"}),
        settings);
    Watcher watcher(broker.port());
    ASSERT_TRUE(waitFor([&] { return watcher.last.value("lucebox/shop/status") == "online"; }, 10000))
        << agent.output().toStdString();

    // One sign.
    const CliResult one = publish(broker, "shop/window");
    ASSERT_EQ(one.exitCode, 0) << one.out.toStdString() << one.err.toStdString() << agent.output().toStdString();
    EXPECT_TRUE(one.out.contains("\"result\": \"ok\"")) << one.out.toStdString();
    ASSERT_TRUE(waitFor([&] { return !dump("window").value("messageData").toString().isEmpty(); }, 5000));
    const QByteArray message = exportedMessageData();
    EXPECT_EQ(dump("window").value("messageData").toString().toLatin1(), message.toHex());
    ImagePayload published;
    UserMessage why;
    ASSERT_TRUE(waitFor([&] { return watcher.last.contains("lucebox/shop/window/image/set"); }, 5000));
    ASSERT_TRUE(decodeImagePayload(watcher.last.value("lucebox/shop/window/image/set"), QDateTime(), published, &why));
    ASSERT_TRUE(waitFor([&] { return watcher.state("shop", "window").sha256 == published.sha256; }, 5000));
    const SignState state = watcher.state("shop", "window");
    EXPECT_EQ(state.result, "ok");
    EXPECT_EQ(state.appliedSha256, QString::fromLatin1(published.sha256));
    EXPECT_GE(state.frames, 9);
    EXPECT_TRUE(state.clockSet.isValid());
    EXPECT_EQ(downloadFrames("counter"), 0) << "the other signs are not touched";

    // A group: exactly its signs.
    const CliResult group = publish(broker, "group/front", 20, dimmerProject());
    ASSERT_EQ(group.exitCode, 0) << group.out.toStdString() << group.err.toStdString();
    EXPECT_TRUE(group.out.contains("shop/counter")) << group.out.toStdString();
    ASSERT_TRUE(waitFor([&] { return dump("counter").value("brightness").toInt() == 1; }, 5000));
    EXPECT_EQ(dump("counter").value("messageData").toString().toLatin1(), message.toHex());
    EXPECT_EQ(downloadFrames("door"), 0);
    // The group's image was published last: the window takes it too (the rule: the latest wins).
    ImagePayload groupImage;
    ASSERT_TRUE(waitFor([&] { return watcher.last.contains("lucebox/group/front/image/set"); }, 5000));
    ASSERT_TRUE(decodeImagePayload(watcher.last.value("lucebox/group/front/image/set"), QDateTime(), groupImage, &why));
    EXPECT_TRUE(waitFor([&] { return watcher.state("shop", "window").appliedSha256 == groupImage.sha256; }, 5000));

    EXPECT_TRUE(waitFor([&] { return dump("window").value("brightness").toInt() == 1; }, 5000));
    // Then the sign's own topic again: published later, it wins over the group's.
    ASSERT_EQ(publish(broker, "shop/window").exitCode, 0);
    EXPECT_TRUE(waitFor([&] { return dump("window").value("brightness").toInt() == 4; }, 5000));
    EXPECT_EQ(dump("counter").value("brightness").toInt(), 1) << "the group's other sign keeps the group's";
    EXPECT_EQ(downloadFrames("door"), 0);

    // The fleet from the desk: every sign, its agent online, what it holds against what it should.
    const CliResult fleet = runCli({"fleet", "--broker", broker.url(), "--json"});
    ASSERT_EQ(fleet.exitCode, 0) << fleet.err.toStdString();
    QHash<QString, QJsonObject> rows;
    for (const QJsonValue& v : QJsonDocument::fromJson(fleet.out).array()) rows[v["sign"].toString()] = v.toObject();
    ASSERT_EQ(rows.size(), 3) << fleet.out.toStdString();
    EXPECT_TRUE(rows["window"]["online"].toBool());
    EXPECT_TRUE(rows["window"]["same"].toBool()) << fleet.out.toStdString();
    EXPECT_TRUE(rows["counter"]["same"].toBool()) << "the group's image, by the rule";
    EXPECT_EQ(rows["window"]["result"].toString(), "ok");
    EXPECT_FALSE(rows["door"]["clockSet"].toString().isEmpty());
    EXPECT_EQ(rows["door"]["desired"].toString(), QString());

    // A restarted agent with the same images sends no image again (only the clock).
    agent.stop();
    const int windowFrames = downloadFrames("window"), counterFrames = downloadFrames("counter");
    AgentProcess again(path("agent.conf"), settings);
    ASSERT_TRUE(waitFor(
        [&] { return watcher.state("shop", "door").result == "ok" && watcher.state("shop", "door").time.isValid(); },
        10000));
    QThread::msleep(1000);
    EXPECT_EQ(downloadFrames("window"), windowFrames) << again.output().toStdString();
    EXPECT_EQ(downloadFrames("counter"), counterFrames);
}

TEST_F(AgentTest, APayloadThatIsNotAnImageIsRefusedAndTheSignLeftAlone)
{
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    auto window = sign("window");
    AgentProcess agent(writeConfig(broker.url(), {"sign window = " + window->device()}), settings);
    Watcher watcher(broker.port());
    ASSERT_TRUE(waitFor([&] { return watcher.last.value("lucebox/shop/status") == "online"; }, 10000));
    // The clock set at start is reported first: the refusal is then the sign's last state (on a
    // slow machine the clock's report could otherwise follow it).
    ASSERT_TRUE(waitFor([&] { return watcher.state("shop", "window").clockSet.isValid(); }, 10000));
    // 300 bytes of one letter are neither a code.bin nor a JSON envelope, so decoding has to
    // refuse them.
    ASSERT_TRUE(watcher.client().publish("lucebox/shop/window/image/set", QByteArray(300, 'x'), 1, true));
    ASSERT_TRUE(waitFor([&] { return watcher.state("shop", "window").result == "refused"; }, 5000))
        << agent.output().toStdString();
    EXPECT_TRUE(watcher.state("shop", "window").message.contains("not a sign image"));
    // Zero download frames shows the refusal comes before anything is sent to the sign, not after
    // a broken transfer.
    EXPECT_EQ(downloadFrames("window"), 0);
}

TEST_F(AgentTest, AFailingSignReportsItsFailureWithItsRetries)
{
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    // The simulator is told to keep silent, so the attempts end in timeouts while its port can
    // still be opened. That sets this case apart from a sign that is gone, which reports "no
    // port".
    auto window = sign("window", {"--silent-on", "1"});
    AgentProcess agent(writeConfig(broker.url(), {"sign window = " + window->device()}), settings);
    Watcher watcher(broker.port());
    ASSERT_TRUE(waitFor([&] { return watcher.last.value("lucebox/shop/status") == "online"; }, 10000));
    const CliResult r = publish(broker, "shop/window", 10);
    // The failure reaches the publisher as exit code 1, with the same result text the agent puts
    // into the sign's state.
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("\"result\": \"no reply\"")) << r.out.toStdString();
    ASSERT_TRUE(waitFor([&] { return watcher.state("shop", "window").result == "no reply"; }, 5000));
    const SignState s = watcher.state("shop", "window");
    EXPECT_EQ(s.result, "no reply");
    EXPECT_EQ(s.status, 1);
    // The first attempt is not a retry: 3 attempts - 1 = 2.
    EXPECT_EQ(s.retries, 2) << "RETRY_TIMES=3: three attempts";
    // The applied hash is set only by a completed image, so it must stay empty here.
    EXPECT_TRUE(s.appliedSha256.isEmpty());
}

TEST_F(AgentTest, AnAgentThatDiesIsOfflineWithinOneAndAHalfKeepAlives)
{
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    auto window = sign("window");
    AgentProcess agent(writeConfig(broker.url(), {"sign window = " + window->device()}, 5), settings);
    Watcher watcher(broker.port());
    ASSERT_TRUE(waitFor([&] { return watcher.last.value("lucebox/shop/status") == "online"; }, 10000));
    // Started before the kill, so the measured time cannot come out shorter than the real one.
    QElapsedTimer clock;
    clock.start();
    agent.killHard();
    // The limit is wider than the bound checked below: an offline status that comes after 10
    // seconds still ends the wait and is then reported with its time.
    ASSERT_TRUE(waitFor([&] { return watcher.last.value("lucebox/shop/status") == "offline"; }, 12000));
    // The broker gives up on a client after 1.5 keep-alives (7.5 s), and checks about once a second.
    EXPECT_LE(clock.elapsed(), 7500 + 1000);
}

TEST_F(AgentTest, ADownloadCutByTheAgentsDeathIsMadeAgainByTheAgentThatStartsAnew)
{
    // The agent dies while the sign takes B. Nothing on the disk may then say what the sign
    // shows, so the agent that starts anew sends B again, and only then keeps B as applied.
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    auto window = sign("window", {"--delay", "40"});  // a download of about a second
    const QString config = writeConfig(broker.url(), {"sign window = " + window->device()});
    const QString record = path("state/window.applied");
    Watcher watcher(broker.port());
    auto applied = [&] { return watcher.state("shop", "window").appliedSha256.toLatin1(); };
    int cut = 0, whole = 0;
    QByteArray a;
    {
        AgentProcess agent(config, settings);
        ASSERT_TRUE(waitFor([&] { return watcher.last.value("lucebox/shop/status") == "online"; }, 10000));
        ASSERT_EQ(publish(broker, "shop/window", 30).exitCode, 0) << agent.output().toStdString();
        whole = downloadFrames("window");
        ASSERT_GT(whole, 2);
        ASSERT_TRUE(waitFor([&] { return !(a = applied()).isEmpty(); }, 5000));
        EXPECT_TRUE(waitFor([&] { return readAll(record) == a; }, 5000));
        ASSERT_EQ(publish(broker, "shop/window", 0, dimmerProject()).exitCode, 0);
        ASSERT_TRUE(waitFor([&] { return downloadFrames("window") >= whole + 2; }, 10000));
        EXPECT_FALSE(QFileInfo::exists(record)) << "while the sign takes B, nothing says what it shows";
        agent.killHard();
        cut = downloadFrames("window");
        ASSERT_LT(cut, 2 * whole) << "the download was not cut";
    }
    AgentProcess again(config, settings);
    EXPECT_TRUE(waitFor([&] { return downloadFrames("window") >= cut + whole; }, 15000))
        << again.output().toStdString();
    EXPECT_TRUE(waitFor([&] { return applied() != a && readAll(record) == applied(); }, 5000))
        << again.output().toStdString();
}

TEST_F(AgentTest, AnUnreachableBrokerIsSaidAndTriedAgainCalmly)
{
    auto window = sign("window");
    // The port was just given back and nothing listens on it, so connections are refused at once
    // and do not hang until a timeout.
    const quint16 nothing = freeLoopbackPort();
    AgentProcess agent(
        writeConfig(QStringLiteral("mqtt://127.0.0.1:%1").arg(nothing), {"sign window = " + window->device()}),
        settings);
    // A fixed sleep, because the test is about how many tries fit into a given time; a wait for
    // the first message would end too early to count them.
    QThread::msleep(4000);
    const QByteArray out = agent.output();
    EXPECT_TRUE(out.contains("Connection refused")) << out.toStdString();
    // Tries at 1, 2 (and 4) seconds: a handful of lines, not a busy loop.
    EXPECT_LE(out.count("Connection refused"), 4) << out.toStdString();
    // The clock is set all the same: the sign's box keeps working without the broker.
    EXPECT_TRUE(waitFor([&] { return readAll(path("window.log")).contains("\"command\":9"); }, 5000))
        << agent.output().toStdString() << readAll(path("window.log")).toStdString();
}

// A schedule published (retained) for a sign runs on the agent: the sign gets the day's project,
// then the evening's at 18:00 on the agent's clock, also with the broker stopped in between; the
// state names the entry in force.
TEST_F(AgentTest, AScheduleRunsOnWithTheBrokerGone)
{
    // Held by pointer so that the test can stop the broker in the middle by resetting it.
    auto broker = std::make_unique<Broker>(m_dir.path());
    ASSERT_TRUE(broker->ok());
    auto window = sign("window");
    // The day's project has one row and the evening's two, so the number of filled rows tells
    // which one the sign shows.
    for (const auto& [name, rows] : {std::pair{"day", 1}, std::pair{"evening", 2}}) {
        Project p;
        for (int i = 0; i < rows; ++i) {
            p.rows[i].enabled = 1;
            p.rows[i].content = QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(i + 1);
            p.rows[i].fontFace = "DejaVu Sans";
            p.rows[i].fontWeight = 400;
        }
        writeAll(path(QStringLiteral("%1.zt4").arg(QLatin1String(name))), saveProject(p, LogoSettings()));
    }
    // Project names are given without a folder and lie next to the schedule file. The evening is
    // the default entry and so covers the time outside 08:00 to 18:00.
    writeAll(path("schedule.json"), R"({"zone": "Europe/Berlin", "entries": [
        {"name": "day", "project": "day.zt4", "from": "08:00", "to": "18:00"},
        {"name": "evening", "project": "evening.zt4", "default": true}]})");
    // The agent's clock starts 15 seconds before the change at 18:00. Berlin is one hour ahead of
    // UTC in December, so the offset agrees with the schedule's zone.
    AgentProcess agent(writeConfig(broker->url(), {"sign window = " + window->device()}), settings,
                       {"--now", "2026-12-15T17:59:45+01:00"});
    Watcher watcher(broker->port());
    ASSERT_TRUE(waitFor([&] { return watcher.last.value("lucebox/shop/status") == "online"; }, 10000))
        << agent.output().toStdString();
    const CliResult published = runCli({"--settings", settings, "schedule", "publish", path("schedule.json"),
                                        "--broker", broker->url(), "--to", "shop/window"});
    ASSERT_EQ(published.exitCode, 0) << published.err.toStdString();
    // Counts rows with a length above 0, each comparison adding 0 or 1. Before the first dump the
    // array is empty and the count is 0.
    const auto rowsShown = [&] {
        int rows = 0;
        for (const QJsonValue v : dump("window").value("rowLengths").toArray()) rows += v.toInt() > 0;
        return rows;
    };
    // 12 seconds are fewer than the 15 until the change, so the day's project has to appear while
    // the day entry is still in force.
    ASSERT_TRUE(waitFor([&] { return rowsShown() == 1; }, 12000)) << agent.output().toStdString();
    ASSERT_TRUE(waitFor([&] { return watcher.state("shop", "window").entry == "day"; }, 5000));
    // The agent keeps the schedule on disk, under the topic's name with underscores for the
    // slashes.
    EXPECT_TRUE(QFile::exists(path("state/shop_window_schedule_set.json")));

    broker.reset();  // the broker goes away before 18:00
    // Up to 15 seconds of the day may be left, and 30 leave room for the transfer after the
    // change. Without a broker no state arrives, so only the sign's own dump is checked.
    EXPECT_TRUE(waitFor([&] { return rowsShown() == 2; }, 30000)) << agent.output().toStdString();
}

TEST_F(AgentTest, CheckConfigNamesEachFaultByLine)
{
    writeAll(path("bad.conf"), "broker = http://x\nsite = shop\nsign a = /dev/ttyUSB0\nwhat = ever\n");
    QProcess p;
    p.start(agentProgram(), {"--config", path("bad.conf"), "--check-config"});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 1);
    const QByteArray err = p.readAllStandardError();
    EXPECT_TRUE(err.contains("bad.conf:1: The broker's address is not usable. A broker's address starts with mqtt://"))
        << err.toStdString();
    EXPECT_TRUE(err.contains("bad.conf:4: Unknown setting")) << err.toStdString();
}

// The service hands the password over as a credential; an empty one (the unit's stand-in when
// /etc/lucebox/agent.password is not there) falls back to the configured file.
TEST_F(AgentTest, ThePasswordComesFromTheServiceCredentialOrElseItsFile)
{
    struct Case {
        const char* credential;  // nullptr: no credentials folder at all
        bool passwordFileExists;
        int exitCode;
    };
    const Case cases[] = {
        {"secret\n", false, 0}, {"", true, 0}, {"", false, 1}, {nullptr, true, 0}, {nullptr, false, 1},
    };
    for (const Case& c : cases) {
        QDir(path("creds")).removeRecursively();
        QFile::remove(path("agent.password"));
        if (c.passwordFileExists) {
            writeAll(path("agent.password"), "from-file\n");
            QFile::setPermissions(path("agent.password"), QFile::ReadOwner | QFile::WriteOwner);
        }
        writeAll(path("good.conf"), QStringLiteral("broker = mqtt://127.0.0.1:1\nsite = shop\nsign a = /dev/ttyUSB0\n"
                                                   "user = shop\npassword-file = %1\n")
                                        .arg(path("agent.password"))
                                        .toUtf8());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("CREDENTIALS_DIRECTORY"));
        if (c.credential) {
            QDir().mkpath(path("creds"));
            writeAll(path("creds/mqtt-password"), c.credential);
            env.insert(QStringLiteral("CREDENTIALS_DIRECTORY"), path("creds"));
        }
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(agentProgram(), {"--config", path("good.conf"), "--check-config"});
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), c.exitCode) << "credential " << (c.credential ? c.credential : "(none)") << ", file "
                                            << c.passwordFileExists << ": " << p.readAllStandardError().toStdString();
    }
}

}  // namespace

namespace {

// The operator's access rules, read from docs/fleet.md (the site there is shop-12, here shop): a site reads
// what its signs need, and writes only its signs' states, previews, power and brightness, its
// status and its discovery; the desk may do everything.
QByteArray documentedAcl()
{
    const QByteArray readme = readAll(LUCEBOX_SOURCE_DIR "/docs/fleet.md");
    const qsizetype at = readme.indexOf("lucebox.acl`, where");
    const qsizetype open = readme.indexOf("```\n", at) + 4;
    const qsizetype close = readme.indexOf("```", open);
    if (at < 0 || open < 4 || close < 0) return QByteArray();
    return readme.mid(open, close - open).replace("shop-12", "shop");
}

TEST_F(AgentTest, WithPasswordsAndAccessRulesTheSiteGetsItsImageAndAWrongPasswordIsSaid)
{
    const QString passwd = path("passwd");
    for (const auto& [user, password] : {std::pair{"desk", "desk-pw"}, std::pair{"shop", "shop-pw"}}) {
        QProcess p;
        const QStringList create = QFile::exists(passwd) ? QStringList{"-b"} : QStringList{"-c", "-b"};
        p.start(QStandardPaths::findExecutable("mosquitto_passwd", {"/usr/bin", "/usr/sbin"}),
                create + QStringList{passwd, user, password});
        ASSERT_TRUE(p.waitForFinished(10000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    const QByteArray acl = documentedAcl();
    ASSERT_TRUE(acl.contains("pattern write lucebox/%u/+/state")) << acl.toStdString();
    writeAll(path("acl"), acl);
    Broker broker(m_dir.path(),
                  QStringLiteral("allow_anonymous false\npassword_file %1\nacl_file %2\n").arg(passwd, path("acl")));
    ASSERT_TRUE(broker.ok());
    auto window = sign("window");

    // A wrong password: said, and tried again calmly.
    writeAll(path("agent.password"), "wrong\n");
    QFile::setPermissions(path("agent.password"), QFile::ReadOwner | QFile::WriteOwner);
    const QString config = writeConfig(broker.url(), {"user = shop", "password-file = " + path("agent.password"),
                                                      "sign window = " + window->device()});
    {
        AgentProcess refused(config, settings);
        QThread::msleep(3500);
        const QByteArray out = refused.output();
        EXPECT_TRUE(out.contains("Not authorized")) << out.toStdString();
        EXPECT_LE(out.count("Not authorized"), 4) << out.toStdString();
        EXPECT_FALSE(out.contains("wrong")) << "the password is never printed";
    }

    writeAll(path("agent.password"), "shop-pw\n");
    AgentProcess agent(config, settings);
    writeAll(path("desk.password"), "desk-pw\n");
    const CliResult r = runCli({"--settings", settings, "publish", LUCEBOX_SOURCE_DIR "/examples/welcome.zt4",
                                "--broker", broker.url(), "--to", "shop/window", "--user", "desk", "--password-file",
                                path("desk.password"), "--wait", "20", "--json"},
                               90000);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString() << agent.output().toStdString();
    EXPECT_TRUE(r.out.contains("\"result\": \"ok\"")) << r.out.toStdString();
    // The simulator writes its memory once the line has gone quiet.
    ASSERT_TRUE(waitFor([&] { return !dump("window").value("messageData").toString().isEmpty(); }, 5000));
    EXPECT_EQ(dump("window").value("messageData").toString().toLatin1(), exportedMessageData().toHex());

    // A text through the same rules: the agent reads it and its live field, and says its state,
    // preview and discovery where the desk sees them.
    const CliResult field =
        runCli({"--settings", settings, "text", "Now {topic:shop/queue/now}", "--broker", broker.url(), "--to",
                "shop/window", "--user", "desk", "--password-file", path("desk.password"), "--wait", "20", "--json"},
               90000);
    EXPECT_EQ(field.exitCode, 0) << field.out.toStdString() << field.err.toStdString() << agent.output().toStdString();
    MqttClient::Options o;
    o.broker.host = "127.0.0.1";
    o.broker.port = broker.port();
    o.user = "desk";
    o.password = "desk-pw";
    MqttClient desk(o);
    QHash<QString, QByteArray> seen;
    QObject::connect(&desk, &MqttClient::messageReceived,
                     [&](const QString& topic, const QByteArray& payload, bool) { seen[topic] = payload; });
    desk.subscribe("lucebox/#");
    desk.subscribe("homeassistant/#");
    UserMessage why;
    ASSERT_TRUE(desk.start(&why));
    EXPECT_TRUE(waitFor(
        [&] {
            return seen.contains("lucebox/shop/window/preview") && seen.contains("lucebox/shop/window/power/state") &&
                   seen.contains("homeassistant/light/shop/window_light/config");
        },
        10000))
        << QStringList(seen.keys()).join(' ').toStdString();
    desk.publish("shop/queue/now", "42", 1, true);
    ASSERT_TRUE(waitFor(
        [&] {
            SignState s;
            return SignState::fromJson(seen.value("lucebox/shop/window/state"), s) && s.missingFields.isEmpty() &&
                   s.result == "ok" && s.appliedSha256 == s.desiredSha256;
        },
        15000))
        << agent.output().toStdString();
}

}  // namespace

namespace {

// Runs a tool in the given folder, so file names in its arguments can stay short. A program that
// is not found cannot start, so the wait fails and the result is false.
bool run(const QString& program, const QStringList& args, const QString& folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStandardPaths::findExecutable(program), args);
    return p.waitForFinished(20000) && p.exitCode() == 0;
}

TEST_F(AgentTest, OverTlsTheBrokerIsCheckedAgainstItsAuthority)
{
    // A certificate authority and a certificate for the broker on 127.0.0.1, made here.
    const QString d = m_dir.path();
    // Shared by both key requests. -nodes leaves the keys without a passphrase, which neither
    // openssl nor the broker could ask for here.
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // -x509 makes a self-signed certificate, which serves as the authority.
    ASSERT_TRUE(
        run("openssl",
            QStringList{"req", "-x509"} + ec +
                QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Lucebox test authority"},
            d));
    // Only a signing request this time; the authority signs it two steps further down.
    ASSERT_TRUE(run("openssl",
                    QStringList{"req"} + ec +
                        QStringList{"-keyout", "broker.key", "-out", "broker.csr", "-subj", "/CN=127.0.0.1"},
                    d));
    writeAll(path("ext.cnf"), "subjectAltName=IP:127.0.0.1\n");
    ASSERT_TRUE(run("openssl",
                    {"x509", "-req", "-in", "broker.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                     "-out", "broker.crt", "-days", "2", "-extfile", "ext.cnf"},
                    d));
    // With certificate lines behind it the listener speaks TLS. The constructor's probe still
    // works, as it only opens a TCP connection.
    Broker broker(d, QStringLiteral("cafile %1\ncertfile %2\nkeyfile %3\n")
                         .arg(path("ca.pem"), path("broker.crt"), path("broker.key")));
    ASSERT_TRUE(broker.ok());
    const QString tls = QStringLiteral("mqtts://127.0.0.1:%1").arg(broker.port());
    auto window = sign("window");
    AgentProcess agent(writeConfig(tls, {"ca-file = " + path("ca.pem"), "sign window = " + window->device()}),
                       settings);

    // Without the authority the broker's certificate is not trusted: no connection, and why.
    const CliResult untrusted = runCli({"--settings", settings, "publish", LUCEBOX_SOURCE_DIR "/examples/welcome.zt4",
                                        "--broker", tls, "--to", "shop/window"},
                                       60000);
    // Exit code 4 for a connection that never came about, unlike the 1 of a sign that did not
    // answer.
    EXPECT_EQ(untrusted.exitCode, 4) << untrusted.err.toStdString();
    EXPECT_TRUE(untrusted.err.contains("certificate verify failed")) << untrusted.err.toStdString();

    // The same command with the authority added; everything else is unchanged, so the certificate
    // check is what made the difference.
    const CliResult r =
        runCli({"--settings", settings, "publish", LUCEBOX_SOURCE_DIR "/examples/welcome.zt4", "--broker", tls,
                "--ca-file", path("ca.pem"), "--to", "shop/window", "--wait", "20", "--json"},
               90000);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString() << agent.output().toStdString();
    // The simulator writes its memory once the line has gone quiet.
    ASSERT_TRUE(waitFor([&] { return !dump("window").value("messageData").toString().isEmpty(); }, 5000));
    EXPECT_EQ(dump("window").value("messageData").toString().toLatin1(), exportedMessageData().toHex());
}

}  // namespace

namespace {

// Covers a sign that is known by its display name and vanishes while the agent runs. The image
// published meanwhile must not be lost, and it must go to the sign that returns.
TEST_F(AgentTest, ASignThatComesBackGetsWhatItMissed)
{
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    // Unlike the fixture's sign(), this one registers, so the agent can find it by name in the
    // test's own runtime folder. Each run gets its own dump, so data in "after" cannot stem from
    // the first simulator.
    auto simulator = [this](const QString& dumpName) {
        return std::make_unique<SimulatorProcess>(QStringList{
            "--display-name", "Window", "--dump", path(dumpName + ".json"), "--log", path(dumpName + ".log")});
    };
    auto window = simulator("before");
    ASSERT_TRUE(window->ok());
    AgentProcess agent(writeConfig(broker.url(), {"sign window = Window"}), settings);
    Watcher watcher(broker.port());
    // The clock set at start is the first success and shows that the agent found the sign by its
    // name.
    ASSERT_TRUE(waitFor([&] { return watcher.state("shop", "window").result == "ok"; }, 10000))
        << agent.output().toStdString();

    // The sign goes away; an image published meanwhile cannot reach it.
    window->stop();
    // With a wait of 0 the command succeeds once the image is with the broker, although the sign
    // is away.
    ASSERT_EQ(publish(broker, "shop/window", 0).exitCode, 0);
    // The state changes from "ok" to "no port", so the wait cannot be met by the earlier report.
    ASSERT_TRUE(waitFor([&] { return watcher.state("shop", "window").result == "no port"; }, 10000))
        << agent.output().toStdString();
    EXPECT_TRUE(watcher.state("shop", "window").appliedSha256.isEmpty());

    // Back under the same name: it gets the image (and the clock) without waiting for a retry.
    auto again = simulator("after");
    ASSERT_TRUE(again->ok());
    ASSERT_TRUE(waitFor([&] { return !dump("after").value("messageData").toString().isEmpty(); }, 10000))
        << agent.output().toStdString();
    EXPECT_EQ(dump("after").value("messageData").toString().toLatin1(), exportedMessageData().toHex());
    // The applied hash was empty while the sign was away, so a value here means the image arrived
    // after the return.
    EXPECT_TRUE(waitFor([&] { return !watcher.state("shop", "window").appliedSha256.isEmpty(); }, 5000));
}

}  // namespace

namespace {

TEST_F(AgentTest, ManySignsShareTheAgentsFewThreads)
{
    // 120 signs of one site in one group: the image reaches every one, while the agent keeps
    // to a handful of threads (its own, the broker client's, the transfers' few, the records').
    constexpr int kSigns = 120;
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    PacedPeers signs(kSigns, 115200);
    ASSERT_EQ(signs.paths().size(), kSigns);
    QStringList lines, names;
    for (int i = 0; i < kSigns; ++i) {
        lines << QStringLiteral("sign s%1 = %2").arg(i).arg(signs.paths()[i]);
        names << QStringLiteral("s%1").arg(i);
    }
    lines << "group all = " + names.join(u' ');
    AgentProcess agent(writeConfig(broker.url(), lines), settings);
    Watcher watcher(broker.port());
    ASSERT_TRUE(waitFor([&] { return watcher.last.value("lucebox/shop/status") == "online"; }, 10000))
        << agent.output().toStdString();
    const int idle = agent.threads();

    const CliResult r = publish(broker, "group/all", 0);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    ImagePayload published;
    UserMessage why;
    ASSERT_TRUE(waitFor([&] { return watcher.last.contains("lucebox/group/all/image/set"); }, 5000));
    ASSERT_TRUE(decodeImagePayload(watcher.last.value("lucebox/group/all/image/set"), QDateTime(), published, &why));
    int most = 0;
    auto allApplied = [&] {
        most = std::max(most, agent.threads());
        for (const QString& name : names)
            if (watcher.state("shop", name).appliedSha256 != QString::fromLatin1(published.sha256)) return false;
        return true;
    };
    EXPECT_TRUE(waitFor(allApplied, 60000)) << agent.output().right(2000).toStdString();
    // Its own thread, the broker client's, the one that runs the lines and the few that open them,
    // and the few that sync the records beside the record writer's.
    EXPECT_LE(most, 12 + kHelperThreads) << "threads while " << kSigns << " signs took the image (idle: " << idle
                                         << ")";
}

}  // namespace
