// A sign behind a serial server on the network, against the same sign on a direct line: one
// simulated sign paced at 115200 baud, ser2net in front of its line as a raw TCP server and as an
// RFC 2217 server, and lucebox-cli downloading examples/welcome.zt4 each way, interleaved so
// that the machine's load falls on all alike. Prints the raw-TCP and RFC 2217 times as ratios to
// the direct line, and RFC 2217 to raw TCP (the aim: at most 1.2); then the same with ser2net's
// chardelay off (it waits for more of the line's characters before forwarding them).
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kRounds = 5;

quint16 freePort()
{
    QTcpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

double downloadSeconds(const QString& settings, const QString& port)
{
    QProcess cli;
    QElapsedTimer clock;
    clock.start();
    cli.start(LUCEBOX_CLI,
              {"--settings", settings, "download", LUCEBOX_SOURCE_DIR "/examples/welcome.zt4", "--port", port});
    if (!cli.waitForFinished(60000) || cli.exitCode() != 0) return -1;
    return double(clock.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_NetworkDownloadAt115200(benchmark::State& state)
{
    const QString ser2net = QStandardPaths::findExecutable("ser2net", {"/usr/sbin", "/sbin", "/usr/bin"});
    if (ser2net.isEmpty()) {
        state.SkipWithError("ser2net is installed by scripts/setup.sh");
        return;
    }
    QTemporaryDir dir;
    const QString settings = dir.filePath("Settings.ini");
    QFile ini(settings);
    ini.open(QIODevice::WriteOnly);
    ini.write("[CONFIGURATION]\nBAUDRATE=115200\nTIMEOUT=300\nRETRY_TIMES=3\n");
    ini.close();

    QProcess display;
    display.start(LUCEBOX_DISPLAY, {"--headless", "--no-register", "--pace", "115200"});
    QString device;
    QByteArray out;
    const QRegularExpression listening(QStringLiteral("listening on (\\S+)\\n"));
    for (int i = 0; i < 100 && device.isEmpty(); ++i) {
        display.waitForReadyRead(100);
        out += display.readAllStandardOutput();
        if (const auto m = listening.match(QString::fromLocal8Bit(out)); m.hasMatch()) device = m.captured(1);
    }
    const quint16 rawPort = freePort(), rfcPort = freePort(), rawPromptPort = freePort(), rfcPromptPort = freePort();
    QFile config(dir.filePath("ser2net.yaml"));
    config.open(QIODevice::WriteOnly);
    config.write(QStringLiteral("%YAML 1.1\n---\n"
                                "connection: &raw\n    accepter: tcp,127.0.0.1,%1\n    enable: on\n"
                                "    connector: serialdev,%3,115200n81,local\n"
                                "connection: &rfc\n    accepter: telnet(rfc2217),tcp,127.0.0.1,%2\n    enable: on\n"
                                "    connector: serialdev,%3,115200n81,local\n"
                                // The same servers without ser2net's wait for more characters of
                                // the line before it forwards them (chardelay).
                                "connection: &rawprompt\n    accepter: tcp,127.0.0.1,%4\n    enable: on\n"
                                "    connector: serialdev,%3,115200n81,local\n    options:\n      chardelay: false\n"
                                "connection: &rfcprompt\n    accepter: telnet(rfc2217),tcp,127.0.0.1,%5\n"
                                "    enable: on\n"
                                "    connector: serialdev,%3,115200n81,local\n    options:\n      chardelay: false\n")
                     .arg(rawPort)
                     .arg(rfcPort)
                     .arg(device)
                     .arg(rawPromptPort)
                     .arg(rfcPromptPort)
                     .toUtf8());
    config.close();
    QProcess server;
    server.start(ser2net, {"-n", "-c", config.fileName(), "-P", dir.filePath("ser2net.pid")});
    QThread::msleep(500);
    const QString raw = QStringLiteral("tcp://127.0.0.1:%1").arg(rawPort);
    const QString rfc = QStringLiteral("rfc2217://127.0.0.1:%1").arg(rfcPort);

    const QString rawPrompt = QStringLiteral("tcp://127.0.0.1:%1").arg(rawPromptPort);
    const QString rfcPrompt = QStringLiteral("rfc2217://127.0.0.1:%1").arg(rfcPromptPort);

    std::vector<double> direct, tcp, telnet, tcpPrompt, telnetPrompt;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            direct.push_back(downloadSeconds(settings, device));
            tcp.push_back(downloadSeconds(settings, raw));
            telnet.push_back(downloadSeconds(settings, rfc));
            tcpPrompt.push_back(downloadSeconds(settings, rawPrompt));
            telnetPrompt.push_back(downloadSeconds(settings, rfcPrompt));
        }
    }
    server.terminate();
    server.waitForFinished(3000);
    display.terminate();
    display.waitForFinished(3000);
    bool failed = false;
    for (const auto* times : {&direct, &tcp, &telnet, &tcpPrompt, &telnetPrompt})
        failed = failed || *std::min_element(times->begin(), times->end()) <= 0;
    if (failed) {
        state.SkipWithError("a download failed");
        return;
    }
    state.counters["direct_s"] = median(direct);
    state.counters["raw_tcp_s"] = median(tcp);
    state.counters["rfc2217_s"] = median(telnet);
    state.counters["raw_tcp_to_direct"] = median(tcp) / median(direct);
    state.counters["rfc2217_to_direct"] = median(telnet) / median(direct);
    state.counters["rfc2217_to_raw_tcp"] = median(telnet) / median(tcp);
    state.counters["no_chardelay_raw_tcp_to_direct"] = median(tcpPrompt) / median(direct);
    state.counters["no_chardelay_rfc2217_to_direct"] = median(telnetPrompt) / median(direct);
    state.counters["no_chardelay_rfc2217_to_raw_tcp"] = median(telnetPrompt) / median(tcpPrompt);
}
BENCHMARK(BM_NetworkDownloadAt115200)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
