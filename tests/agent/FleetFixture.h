#pragma once
// The fleet as the end-to-end tests meet it: mosquitto on a free loopback port with a
// configuration the test writes, lucebox-agent as a separate process, a client that keeps
// everything under the prefix as it last arrived, and the agent tests' own fixture (a site
// "shop" with simulated signs, the command line publishing).
#include "core/fleet/MqttClient.h"
#include "core/fleet/SignState.h"
#include "tests/CliRunner.h"
#include "tests/TestSupport.h"
#include "tests/simulator/SimulatorProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <functional>
#include <memory>
#include <unistd.h>

inline bool waitFor(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

// mosquitto on a free loopback port with a configuration the test writes; ended with the test.
class Broker {
public:
    // On a port of its own, or on port (a broker started again where it was).
    explicit Broker(const QString& folder, const QString& extra = QString(), quint16 port = 0)
        : m_port(port ? port : freeLoopbackPort())
    {
        const QString config = folder + QStringLiteral("/mosquitto-%1.conf").arg(m_port);
        // Run as root, mosquitto would become the user "mosquitto", who cannot read the test's files.
        const QString user = ::getuid() == 0 ? QStringLiteral("user root\n") : QString();
        writeAll(
            config,
            QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\nset_tcp_nodelay true\n%2%3")
                .arg(m_port)
                .arg(user, extra)
                .toUtf8());
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStandardPaths::findExecutable("mosquitto", {"/usr/sbin", "/usr/bin"}), {"-c", config});
        m_process.waitForStarted(5000);
        m_ok = waitForListener(m_port);
    }
    ~Broker()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) m_process.kill();
        m_process.waitForFinished();
    }
    bool ok() const { return m_ok; }
    QString url() const { return QStringLiteral("mqtt://127.0.0.1:%1").arg(m_port); }
    quint16 port() const { return m_port; }
    // Ends it as a crash would: nothing it holds is kept.
    void killHard()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    // What it said (its log, with "log_type all" every packet it sends).
    QByteArray output()
    {
        m_output += m_process.readAll();
        return m_output;
    }

private:
    quint16 m_port;
    QProcess m_process;
    QByteArray m_output;
    bool m_ok = false;
};

// Publishes one retained message of the test's own, at QoS 1 (the test's client takes any size).
inline bool publishRetained(quint16 brokerPort, const QString& topic, const QByteArray& payload)
{
    MqttClient::Options o;
    o.broker.host = "127.0.0.1";
    o.broker.port = brokerPort;
    MqttClient client(o);
    bool connected = false, delivered = false;
    QObject::connect(&client, &MqttClient::connected, [&] { connected = true; });
    QObject::connect(&client, &MqttClient::delivered, [&](int) { delivered = true; });
    UserMessage why;
    if (!client.start(&why) || !waitFor([&] { return connected; }, 10000)) return false;
    client.publish(topic, payload, 1, true);
    return waitFor([&] { return delivered; }, 30000);
}

// lucebox-agent with a configuration file, as a service runs it.
class AgentProcess {
public:
    AgentProcess(const QString& config, const QString& settings, const QStringList& extra = {})
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(agentProgram(), QStringList{"--settings", settings, "--config", config} + extra);
        m_process.waitForStarted(5000);
    }
    ~AgentProcess() { stop(); }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) m_process.kill();
        m_process.waitForFinished();
    }
    void killHard()
    {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished();
    }
    QByteArray output()
    {
        while (m_process.waitForReadyRead(200)) m_output += m_process.readAll();
        return m_output += m_process.readAll();
    }
    // The threads the agent has now (0 when it is not running).
    int threads() const { return threadsOf(m_process.processId()); }
    // The most memory the agent has held so far, in KiB, as its process's own accounting says.
    long peakMemoryKiB() const { return peakMemoryOf(m_process.processId()); }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    int exitCode() const { return m_process.exitCode(); }
    bool waitForFinished(int ms) { return m_process.waitForFinished(ms); }

private:
    QProcess m_process;
    QByteArray m_output;
};

// Everything under the prefix as it last arrived (retained messages included).
class Watcher {
public:
    explicit Watcher(quint16 port)
    {
        MqttClient::Options o;
        o.broker.host = "127.0.0.1";
        o.broker.port = port;
        m_client = std::make_unique<MqttClient>(o);
        QObject::connect(m_client.get(), &MqttClient::messageReceived,
                         [this](const QString& topic, const QByteArray& payload, bool) {
                             last[topic] = payload;
                             ++received[topic];
                         });
        m_client->subscribe("lucebox/#");
        UserMessage why;
        m_client->start(&why);
    }
    SignState state(const QString& site, const QString& sign)
    {
        SignState s;
        SignState::fromJson(last.value(QStringLiteral("lucebox/%1/%2/state").arg(site, sign)), s);
        return s;
    }
    MqttClient& client() { return *m_client; }
    QHash<QString, QByteArray> last;
    QHash<QString, int> received;  // messages, by topic

private:
    std::unique_ptr<MqttClient> m_client;
};

class AgentTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        useOwnRuntimeFolder();
        settings = useSettings("[CONFIGURATION]\nTIMEOUT=100\nRETRY_TIMES=3\nBAUDRATE=115200\n");
    }

    QString writeConfig(const QString& brokerUrl, const QStringList& signLines, int keepalive = 5)
    {
        return writeSiteConfig("shop", brokerUrl, signLines, keepalive);
    }
    // The configuration of an agent of site (its file and state folder named after the site; the
    // first site's file is agent.conf).
    QString writeSiteConfig(const QString& site, const QString& brokerUrl, const QStringList& signLines,
                            int keepalive = 5)
    {
        const QString config = path(site == QLatin1String("shop") ? QStringLiteral("agent.conf") : site + ".conf");
        const QString state = path(site == QLatin1String("shop") ? QStringLiteral("state") : site + "-state");
        writeAll(config, QStringLiteral("broker = %1\nsite = %2\nstate-dir = %3\nkeepalive = %4\n%5\n")
                             .arg(brokerUrl, site, state)
                             .arg(keepalive)
                             .arg(signLines.join(u'\n'))
                             .toUtf8());
        return config;
    }
    // code.bin of a project as export writes it.
    QByteArray codeOf(const QString& project)
    {
        QDir().mkpath(path("code"));
        const CliResult r = runCli({"--settings", settings, "export", project, "--out", path("code")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return readAll(path("code/code.bin"));
    }

    QJsonObject dump(const QString& name) { return QJsonDocument::fromJson(readAll(path(name + ".json"))).object(); }
    // Frames of commands 1 to 8 in a simulator's log (a download), and of command 9.
    int downloadFrames(const QString& name)
    {
        int n = 0;
        for (const QByteArray& line : readAll(path(name + ".log")).split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("command").toInt() >= 1 && o.value("command").toInt() <= 8) ++n;
        }
        return n;
    }

    QByteArray exportedMessageData()
    {
        const CliResult r = runCli(
            {"--settings", settings, "export", LUCEBOX_SOURCE_DIR "/examples/welcome.zt4", "--out", m_dir.path()});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return readAll(path("code.bin")).mid(175);
    }

    std::unique_ptr<SimulatorProcess> sign(const QString& name, const QStringList& extra = {})
    {
        auto s = std::make_unique<SimulatorProcess>(
            QStringList{"--no-register", "--dump", path(name + ".json"), "--log", path(name + ".log")} + extra);
        EXPECT_TRUE(s->ok());
        return s;
    }

    CliResult publish(const Broker& broker, const QString& to, int wait = 20,
                      const QString& project = QStringLiteral(LUCEBOX_SOURCE_DIR "/examples/welcome.zt4"))
    {
        return runCli({"--settings", settings, "publish", project, "--broker", broker.url(), "--to", to, "--wait",
                       QString::number(wait), "--json"},
                      90000);
    }

    // The example project at another brightness: another image.
    QString dimmerProject()
    {
        const CliResult info = runCli({"info", LUCEBOX_SOURCE_DIR "/examples/welcome.zt4"});
        QJsonObject o = QJsonDocument::fromJson(info.out).object();
        o["brightness"] = 1;
        writeAll(path("dim.json"), QJsonDocument(o).toJson());
        writeAll(path("arrow.bmp"), readAll(LUCEBOX_SOURCE_DIR "/examples/arrow.bmp"));
        EXPECT_EQ(runCli({"import", path("dim.json"), "--out", path("dim.zt4")}).exitCode, 0);
        return path("dim.zt4");
    }

    QString settings;
};
