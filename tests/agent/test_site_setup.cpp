// A site set up as docs/fleet.md says, step by step as written there (its paths moved into the
// test's folder, its broker's name made localhost): the broker's own certificate made and its key
// given to the mosquitto user, mosquitto with the page's configuration and access rules dropping
// to that user, the example agent.conf checked and served, and an image and a schedule published
// from the desk over TLS reaching the sign.
#include "tests/agent/FleetFixture.h"

#include <QJsonArray>

#include <grp.h>

namespace {

class SiteSetUpTest : public AgentTest {
protected:
    // The block of docs/fleet.md that follows `after`, with the page's places moved here.
    QByteArray documented(const char* after)
    {
        const QByteArray page = readAll(LUCEBOX_SOURCE_DIR "/docs/fleet.md");
        const qsizetype at = page.indexOf(after);
        const qsizetype open = page.indexOf("```\n", at) + 4;
        const qsizetype close = page.indexOf("```", open);
        EXPECT_TRUE(at >= 0 && open >= 4 && close > open) << "docs/fleet.md lacks the block after " << after;
        if (at < 0 || open < 4 || close < 0) return QByteArray();
        const QByteArray here = m_dir.path().toUtf8();
        return page.mid(open, close - open)
            .replace("/etc/mosquitto/conf.d/", here + "/")
            .replace("/etc/mosquitto/certs/", here + "/certs/")
            .replace("/etc/mosquitto/", here + "/")
            .replace("/etc/lucebox/", here + "/")
            .replace("broker.example.net", "localhost");
    }
    // Runs a block of shell commands as the page gives them (without sudo: the test is root).
    bool runAsWritten(QByteArray commands)
    {
        QProcess shell;
        shell.setProcessChannelMode(QProcess::MergedChannels);
        shell.start("bash", {"-euo", "pipefail", "-c", QString::fromUtf8(commands.replace("sudo ", ""))});
        const bool ok =
            shell.waitForFinished(60000) && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
        if (!ok) ADD_FAILURE() << commands.toStdString() << "\n" << shell.readAll().toStdString();
        return ok;
    }
};

TEST_F(SiteSetUpTest, TheDocumentedSetUpServesTheSignOverTls)
{
    if (::getuid() != 0 || !::getgrnam("mosquitto"))
        GTEST_SKIP() << "the set-up gives the broker's key to the group mosquitto: root and that group are needed";
    // mosquitto, as the user it becomes, reads its files here.
    QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ReadOther | QFile::ExeOther);
    QDir().mkpath(path("certs"));
    ASSERT_TRUE(runAsWritten(documented("one of the site's own is made so")));

    // The broker: the page's configuration on a port of the test's, with a user for the desk and
    // one for the site, and the page's access rules.
    const quint16 port = freeLoopbackPort();
    writeAll(path("lucebox.conf"), documented("Then `/etc/mosquitto/conf.d/lucebox.conf`:")
                                       .replace("listener 8883", "listener " + QByteArray::number(port)));
    writeAll(path("lucebox.acl"), documented("lucebox.acl`, where"));
    for (const auto& [user, password] : {std::pair{"desk", "desk-pw"}, std::pair{"shop-12", "shop-pw"}})
        ASSERT_TRUE(runAsWritten(QStringLiteral("mosquitto_passwd %1 -b %2 %3 %4")
                                     .arg(QFile::exists(path("passwd")) ? "" : "-c", path("passwd"), user, password)
                                     .toUtf8()));
    QFile::setPermissions(path("passwd"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    runAsWritten(
        QStringLiteral("chgrp mosquitto %1 && chmod 644 %2").arg(path("passwd"), path("lucebox.acl")).toUtf8());
    QProcess mosquitto;
    mosquitto.setProcessChannelMode(QProcess::MergedChannels);
    mosquitto.start(QStandardPaths::findExecutable("mosquitto", {"/usr/sbin", "/usr/bin"}),
                    {"-c", path("lucebox.conf")});
    ASSERT_TRUE(waitForListener(port)) << mosquitto.readAll().toStdString();

    // The box: the example configuration with the site's two signs simulated here, checked, then
    // served; the password as the page writes it.
    auto window = sign("window");
    auto counter = sign("counter");
    QByteArray config = readAll(LUCEBOX_SOURCE_DIR "/examples/agent.conf")
                            .replace("mqtts://broker.example.net:8883", "mqtts://localhost:" + QByteArray::number(port))
                            .replace("/etc/lucebox/", m_dir.path().toUtf8() + "/")
                            .replace("/dev/serial/by-id/usb-FTDI_FT232R_A10K-if00-port0", window->device().toUtf8())
                            .replace("tcp://counter-server.example.net:4001", counter->device().toUtf8());
    config += "state-dir = " + path("state").toUtf8() + "\n";
    writeAll(path("agent.conf"), config);
    QFile::copy(path("certs/broker.crt"), path("broker.crt"));
    QByteArray box = documented("install the package (see");
    const qsizetype password = box.indexOf("echo 'the-password'");
    ASSERT_GE(password, 0) << box.toStdString();
    ASSERT_TRUE(runAsWritten(
        box.mid(password, box.indexOf('\n', box.indexOf("chmod 600")) - password).replace("the-password", "shop-pw")));
    QProcess check;
    check.start(agentProgram(), {"--settings", settings, "--config", path("agent.conf"), "--check-config"});
    ASSERT_TRUE(check.waitForFinished(10000));
    ASSERT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
    AgentProcess agent(path("agent.conf"), settings);

    // The desk: an image for one sign, a schedule for the group.
    writeAll(path("desk.password"), "desk-pw\n");
    const QStringList desk = {"--broker",        QStringLiteral("mqtts://localhost:%1").arg(port),
                              "--ca-file",       path("broker.crt"),
                              "--user",          "desk",
                              "--password-file", path("desk.password")};
    const CliResult image =
        runCli(QStringList{"--settings", settings, "publish", LUCEBOX_SOURCE_DIR "/examples/welcome.zt4", "--to",
                           "shop-12/window", "--wait", "30"} +
                   desk,
               90000);
    ASSERT_EQ(image.exitCode, 0) << image.out.toStdString() << image.err.toStdString() << agent.output().toStdString()
                                 << mosquitto.readAll().toStdString();
    ASSERT_TRUE(waitFor([&] { return !dump("window").value("messageData").toString().isEmpty(); }, 5000));
    EXPECT_EQ(dump("window").value("messageData").toString().toLatin1(), exportedMessageData().toHex());

    QFile::copy(LUCEBOX_SOURCE_DIR "/examples/welcome.zt4", path("welcome.zt4"));
    writeAll(path("schedule.json"),
             R"({"zone": "UTC", "entries": [{"name": "all day", "project": "welcome.zt4", "default": true}]})");
    const CliResult schedule = runCli(
        QStringList{"--settings", settings, "schedule", "publish", path("schedule.json"), "--to", "group/front"} + desk,
        90000);
    ASSERT_EQ(schedule.exitCode, 0) << schedule.err.toStdString();
    EXPECT_TRUE(waitFor([&] { return !dump("counter").value("messageData").toString().isEmpty(); }, 30000))
        << agent.output().toStdString();
    mosquitto.terminate();
    mosquitto.waitForFinished(5000);
}

}  // namespace
