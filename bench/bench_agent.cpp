// The agent: from a publish (an image, or a text it draws) to every sign applied, for 1, 8 and 32 simulated signs paced at
// 115200 and at 9600 baud, behind 1 and 4 agents, set beside the wire time of the slowest sign's
// download (the bytes of its frames and replies at the line's speed) and the broker's round trip
// measured in the same run. And an idle agent with 8 signs: its wake-ups a second and its memory
// against a QCoreApplication that idles. A live field every 100 ms for a minute: downloads and lag.
// Many signs as paced peers: each round beside the same download by a minimal host over the same
// lines (MinimalHost.h), the floor of what pseudo-terminals allow on these cores.
// Slow by nature: run alone with --benchmark_filter=Agent.
#include "agent/AgentConfig.h"
#include "bench/MinimalHost.h"
#include "core/fleet/ImagePayload.h"
#include "core/fleet/MqttClient.h"
#include "core/fleet/SignState.h"
#include "core/link/TransferService.h"
#include "core/sign/SignCommands.h"
#include "tests/link/PacedPeers.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <sched.h>
#include <unistd.h>
#include <vector>

namespace {

// Port 0 lets the system pick an unused port. The probe closes on return, which frees the number
// for the broker to bind.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Polls done while running this thread's event loop, which the MQTT client needs to receive
// anything and emit its signals. The condition is tested before the deadline, so one that already
// holds returns true at once. The half-millisecond sleep avoids a busy loop and limits how finely
// the measured times resolve.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return true;
}

// Owns a child process for a scope, so an early return through SkipWithError also stops everything
// started so far.
struct Process {
    QProcess process;
    ~Process()
    {
        // Asks politely first and kills after three seconds. The last wait lets the child end
        // before QProcess itself is destroyed.
        process.terminate();
        if (!process.waitForFinished(3000)) process.kill();
        process.waitForFinished();
    }
};

// A simulated sign paced at the given speed; its pseudo-terminal.
QString startSign(Process& p, int baud)
{
    p.process.start(LUCEBOX_DISPLAY, {"--headless", "--no-register", "--pace", QString::number(baud)});
    if (!p.process.waitForStarted(5000)) return QString();
    // The pattern includes the newline, so a path that has arrived only in part, such as
    // /dev/pts/1 of /dev/pts/12, is not taken for the whole.
    const QRegularExpression listening(QStringLiteral("listening on (\\S+)\\n"));
    QByteArray out;
    // Output may come in pieces, so it is collected and matched again after each read, for about
    // ten seconds at most. An empty result means no sign.
    for (int i = 0; i < 100; ++i) {
        p.process.waitForReadyRead(100);
        out += p.process.readAllStandardOutput();
        const auto m = listening.match(QString::fromLocal8Bit(out));
        if (m.hasMatch()) return m.captured(1);
    }
    return QString();
}

bool startBroker(Process& p, const QTemporaryDir& dir, quint16 port)
{
    const QString config = dir.filePath("mosquitto.conf");
    QFile f(config);
    f.open(QIODevice::WriteOnly);
    // Without persistence no message of an earlier run comes back, and TCP_NODELAY keeps small
    // packets from being held back, which would lengthen the round trip. Started as root,
    // mosquitto changes to an unprivileged user by default; the extra line keeps it root.
    f.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\nset_tcp_nodelay true\n%2")
                .arg(port)
                .arg(::getuid() == 0 ? "user root\n" : "")
                .toUtf8());
    f.close();
    p.process.start(QStandardPaths::findExecutable("mosquitto", {"/usr/sbin", "/usr/bin"}), {"-c", config});
    // A connection that succeeds is the sign that the broker listens. A refused one fails at once,
    // so the pause is what gives the broker time to start.
    for (int i = 0; i < 100; ++i) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (s.waitForConnected(100)) return true;
        QThread::msleep(50);
    }
    return false;
}

// Agent k serves the signs given, all in the group "all", as site "site-k".
bool startAgent(Process& p, const QTemporaryDir& dir, quint16 port, int k, const QStringList& devices, int baud,
                const QString& extra = QString())
{
    const QString settings = dir.filePath(QStringLiteral("Settings-%1.ini").arg(k));
    QFile s(settings);
    s.open(QIODevice::WriteOnly);
    s.write(QStringLiteral("[CONFIGURATION]\nBAUDRATE=%1\nTIMEOUT=100\nRETRY_TIMES=3\n").arg(baud).toUtf8());
    s.close();
    QString text = QStringLiteral("broker = mqtt://127.0.0.1:%1\nsite = site-%2\nstate-dir = %3\ngroup all =")
                       .arg(port)
                       .arg(k)
                       .arg(dir.filePath(QStringLiteral("state-%1").arg(k)));
    for (int i = 0; i < devices.size(); ++i) text += QStringLiteral(" s%1").arg(i);
    text += u'\n';
    for (int i = 0; i < devices.size(); ++i) text += QStringLiteral("sign s%1 = %2\n").arg(i).arg(devices[i]);
    text += extra;
    const QString config = dir.filePath(QStringLiteral("agent-%1.conf").arg(k));
    QFile c(config);
    c.open(QIODevice::WriteOnly);
    c.write(text.toUtf8());
    c.close();
    p.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.process.start(LUCEBOX_AGENT, {"--settings", settings, "--config", config});
    return p.process.waitForStarted(5000);
}

// Every sign's state as it comes, and which of its own publishes the broker took last.
struct StateWatch {
    explicit StateWatch(quint16 port) : client(optionsFor(port))
    {
        QObject::connect(&client, &MqttClient::messageReceived,
                         [this](const QString& topic, const QByteArray& body, bool) {
                             SignState s;
                             if (topic.endsWith("/state") && SignState::fromJson(body, s)) states[topic] = s;
                         });
        QObject::connect(&client, &MqttClient::delivered, [this](int id) { delivered = id; });
        client.subscribe("lucebox/+/+/state");
        UserMessage why;
        client.start(&why);
    }
    static MqttClient::Options optionsFor(quint16 port)
    {
        MqttClient::Options o;
        o.broker.host = "127.0.0.1";
        o.broker.port = port;
        return o;
    }
    MqttClient client;
    QHash<QString, SignState> states;
    int delivered = -1;
};

// A code.bin of the example project, with its moment of export.
QByteArray exampleImage(const QTemporaryDir& dir)
{
    QProcess cli;
    cli.start(LUCEBOX_CLI, {"export", QStringLiteral(LUCEBOX_SOURCE_DIR "/examples/welcome.zt4"), "--out", dir.path()});
    cli.waitForFinished(60000);
    QFile f(dir.filePath("code.bin"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The bytes a download of the image puts on the line both ways: every frame (command, length,
// payload, checksum) and its four-byte reply.
double wireSeconds(const SignImage& image, int baud)
{
    qint64 bytes = 0;
    // Three bytes surround the payload in a frame and four come back as the reply, so a payload of
    // 10 counts as 17 bytes.
    auto frame = [&bytes](qint64 payload) { bytes += 3 + payload + 4; };
    for (const DownloadStep& step : kDownloadSteps) {
        if (!isChunkedCommand(step.command)) {
            frame(commandPayloadLength(step.command));
            continue;
        }
        const qint64 n = step.command == kCmdMessageData ? image.message.bytes.size() : image.logo.bytes.size();
        // Each chunk carries one payload byte besides its data, and the last chunk only what
        // remains. An empty logo or message adds no frame.
        for (qint64 offset = 0; offset < n; offset += kChunkDataBytes)
            frame(1 + std::min<qint64>(kChunkDataBytes, n - offset));
    }
    // A byte takes ten bit times on the line: start bit, eight data bits, stop bit. So 11520 bytes
    // last 1 s at 115200 baud and 12 s at 9600. Retries and pauses are not in this figure.
    return double(bytes) * 10.0 / baud;
}

// The line threads an agent runs its transfers on: one a core it may use, up to the most.
int agentLineThreads()
{
    cpu_set_t set;
    const int cores = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : QThread::idealThreadCount();
    return std::clamp(cores, 1, TransferService::kMostLineThreads);
}

// The times the process's main thread was woken (its voluntary context switches).
qint64 mainThreadWakeUps(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/task/%1/status").arg(pid));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:")) return line.split(':').value(1).trimmed().toLongLong();
    return 0;
}

void BM_AgentPublishToApplied(benchmark::State& state)
{
    const int signs = int(state.range(0)), baud = int(state.range(1)), agents = int(state.range(2));
    // The signs: simulated displays, or (a fourth argument 1) paced peers on one thread of this
    // process, which leave the cores to the agent as real signs would.
    const bool pacedPeers = state.range(3) == 1;
    QTemporaryDir dir;
    const quint16 port = freePort();
    Process broker;
    if (!startBroker(broker, dir, port)) return state.SkipWithError("mosquitto did not start");
    std::vector<std::unique_ptr<Process>> displays(signs), agentProcesses(agents);
    std::vector<QStringList> devices(agents);
    std::unique_ptr<PacedPeers> peers;
    if (pacedPeers) {
        peers = std::make_unique<PacedPeers>(signs, unsigned(baud));
        if (peers->paths().size() < signs) return state.SkipWithError("the system has not enough pseudo-terminals");
    }
    for (int i = 0; i < signs; ++i) {
        QString device;
        if (peers) {
            device = peers->paths()[i];
        } else {
            displays[i] = std::make_unique<Process>();
            device = startSign(*displays[i], baud);
        }
        if (device.isEmpty()) return state.SkipWithError("a simulated sign did not start");
        devices[i % agents] << device;
    }
    for (int k = 0; k < agents; ++k) {
        agentProcesses[k] = std::make_unique<Process>();
        if (!startAgent(*agentProcesses[k], dir, port, k, devices[k], baud))
            return state.SkipWithError("an agent did not start");
    }
    StateWatch watch(port);
    MqttClient& client = watch.client;
    QHash<QString, SignState>& states = watch.states;
    int& delivered = watch.delivered;
    UserMessage why;
    // Every agent has set its signs' clocks: the line is quiet.
    if (!waitFor([&] { return states.size() == signs; }, 60000))
        return state.SkipWithError("the agents did not start serving");
    // An agent gathers what the broker holds for a moment after connecting before it serves; the
    // rounds start once that is over, as a publish to a running site would.
    waitFor([] { return false; }, 1000);

    const QByteArray code = exampleImage(dir);
    ImagePayload parsed;
    decodeImagePayload(code, QDateTime::currentDateTimeUtc(), parsed, &why);
    const double wire = wireSeconds(parsed.image, baud);
    double applied = 0, roundTrip = 0, worst = 0, wakeUps = 0;
    std::vector<double> ratios, floorRatios;
    const FrameList floorFrames =
        downloadFrames(int(parsed.image.message.bytes.size()), int(parsed.image.logo.bytes.size()));
    int round = 0, frames = 0;
    const qint64 mainPid = agentProcesses[0]->process.processId();
    for (auto _ : state) {
        const qint64 wokenBefore = mainThreadWakeUps(mainPid);
        // Each round a new image: a reserved header byte makes it one, the sign's content the same.
        QByteArray image = code;
        image[20] = char(++round);
        const QByteArray payload = encodeImagePayload(image, QDateTime::currentDateTimeUtc());
        const QString sha = QString::fromLatin1(sha256Hex(image));
        int id = 0;
        QElapsedTimer clock;
        clock.start();
        client.publish("lucebox/group/all/image/set", payload, 1, true, &id);
        waitFor([&] { return delivered == id; }, 10000);
        roundTrip = double(clock.nsecsElapsed()) / 1e9;
        const bool done = waitFor(
            [&] {
                int ok = 0;
                for (const SignState& s : states) ok += s.appliedSha256 == sha;
                return ok == signs;
            },
            600000);
        applied = double(clock.nsecsElapsed()) / 1e9;
        if (!done) state.SkipWithError("not every sign applied the image");
        ratios.push_back(applied / (wire + roundTrip));
        worst = std::max(worst, ratios.back());
        // The first agent's main thread: woken per transfer, however many frames each has.
        wakeUps = double(mainThreadWakeUps(mainPid) - wokenBefore) / double(devices[0].size());
        frames = states.begin()->frames;
        if (peers) {
            // The same download by the least a host can do, over the same lines once the agent
            // has let them go, on as many threads as the agent's lines have.
            waitFor([] { return false; }, 100);
            const double floor = minimalHostRound(peers->paths(), floorFrames, agentLineThreads());
            if (floor > 0) floorRatios.push_back(floor / wire);
            waitFor([] { return false; }, 100);
        }
    }
    state.counters["signs"] = signs;
    state.counters["baud"] = baud;
    state.counters["agents"] = agents;
    state.counters["wire_s"] = wire;
    state.counters["broker_round_trip_s"] = roundTrip;
    state.counters["applied_s"] = applied;
    state.counters["ratio_to_wire"] = applied / wire;
    state.counters["ratio_to_wire_plus_round_trip"] = applied / (wire + roundTrip);
    std::sort(ratios.begin(), ratios.end());
    state.counters["median_round_ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    state.counters["worst_round_ratio"] = worst;
    if (!floorRatios.empty()) {
        // The minimal host's rounds, to the wire alone (it has no broker to wait for).
        std::sort(floorRatios.begin(), floorRatios.end());
        state.counters["minimal_host_median_ratio"] = floorRatios[floorRatios.size() / 2];
        state.counters["minimal_host_worst_ratio"] = floorRatios.back();
    }
    state.counters["frames_per_transfer"] = frames;
    state.counters["main_wakeups_per_transfer"] = wakeUps;
}
BENCHMARK(BM_AgentPublishToApplied)
    ->ArgsProduct({{1, 8, 32}, {115200, 9600}, {1, 4}, {0}})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Many signs behind one agent at 115200, as simulated displays and as paced peers: the figure is
// the last round, median_round_ratio and worst_round_ratio the median and the worst of them.
BENCHMARK(BM_AgentPublishToApplied)
    ->Name("BM_AgentManySignsPublishToApplied")
    ->ArgsProduct({{1, 32, 128}, {115200}, {1}, {0, 1}})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// code.bin of a one-row text project at 16 dots, as import and export make it.
QByteArray textImage(const QTemporaryDir& dir, const QString& text)
{
    QFile json(dir.filePath("text.json"));
    json.open(QIODevice::WriteOnly);
    json.write(QStringLiteral(R"({"pixelHeight": 16, "rows": [{"enabled": 1, "contentType": 0, "content": "%1"}]})")
                   .arg(text)
                   .toUtf8());
    json.close();
    QProcess cli;
    cli.start(LUCEBOX_CLI, {"import", dir.filePath("text.json"), "--out", dir.filePath("text.zt4")});
    cli.waitForFinished(60000);
    cli.start(LUCEBOX_CLI, {"export", dir.filePath("text.zt4"), "--out", dir.path()});
    cli.waitForFinished(60000);
    QFile f(dir.filePath("code.bin"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A text published to every sign (group "all", one agent), to every sign applied, beside the wire
// time of the text's image and the broker's round trip. The first round starts the renderer; the
// figures are the last round's.
void BM_AgentTextToApplied(benchmark::State& state)
{
    const int signs = int(state.range(0)), baud = int(state.range(1));
    QTemporaryDir dir;
    const quint16 port = freePort();
    Process broker;
    if (!startBroker(broker, dir, port)) return state.SkipWithError("mosquitto did not start");
    std::vector<std::unique_ptr<Process>> displays(signs);
    QStringList devices;
    for (int i = 0; i < signs; ++i) {
        displays[i] = std::make_unique<Process>();
        devices << startSign(*displays[i], baud);
        if (devices.last().isEmpty()) return state.SkipWithError("a simulated sign did not start");
    }
    Process agent;
    if (!startAgent(agent, dir, port, 0, devices, baud)) return state.SkipWithError("the agent did not start");
    StateWatch watch(port);
    MqttClient& client = watch.client;
    QHash<QString, SignState>& states = watch.states;
    int& delivered = watch.delivered;
    UserMessage why;
    if (!waitFor([&] { return states.size() == signs; }, 60000))
        return state.SkipWithError("the agent did not start serving");
    ImagePayload parsed;
    decodeImagePayload(textImage(dir, "Closed today 100"), QDateTime::currentDateTimeUtc(), parsed, &why);
    const double wire = wireSeconds(parsed.image, baud);
    double applied = 0, roundTrip = 0;
    int round = 100;
    for (auto _ : state) {
        // Each round another text of the same length.
        const QByteArray payload = QStringLiteral("Closed today %1").arg(++round).toUtf8();
        const QByteArray sha = sha256Hex(payload);
        int id = 0;
        QElapsedTimer clock;
        clock.start();
        client.publish("lucebox/group/all/text/set", payload, 1, true, &id);
        waitFor([&] { return delivered == id; }, 10000);
        roundTrip = double(clock.nsecsElapsed()) / 1e9;
        const bool done = waitFor(
            [&] {
                int ok = 0;
                for (const SignState& s : states)
                    ok += s.desiredSource.sha256 == sha && !s.desiredSha256.isEmpty() &&
                          s.appliedSha256 == s.desiredSha256;
                return ok == signs;
            },
            600000);
        applied = double(clock.nsecsElapsed()) / 1e9;
        if (!done) state.SkipWithError("not every sign applied the text");
    }
    state.counters["signs"] = signs;
    state.counters["baud"] = baud;
    state.counters["wire_s"] = wire;
    state.counters["broker_round_trip_s"] = roundTrip;
    state.counters["applied_s"] = applied;
    state.counters["ratio_to_wire_plus_round_trip"] = applied / (wire + roundTrip);
}
BENCHMARK(BM_AgentTextToApplied)
    ->ArgsProduct({{1, 8, 32}, {115200, 9600}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A live field that changes every 100 ms for a minute, on one sign at 115200 (field-interval 5):
// the downloads made beside the most an interval allows, and how far the sign fell behind at
// worst (from a value's publication to the end of the first download that started after it).
void BM_AgentLiveFieldEvery100ms(benchmark::State& state)
{
    QTemporaryDir dir;
    const quint16 port = freePort();
    Process broker;
    if (!startBroker(broker, dir, port)) return state.SkipWithError("mosquitto did not start");
    Process display;
    const QString device = startSign(display, 115200);
    Process agent;
    if (device.isEmpty() || !startAgent(agent, dir, port, 0, {device}, 115200, "field-interval = 5\n"))
        return state.SkipWithError("the sign or the agent did not start");
    MqttClient::Options o;
    o.broker.host = "127.0.0.1";
    o.broker.port = port;
    MqttClient client(o);
    // Each download: when it started and ended (the agent's clock and this one are the same host's).
    std::vector<std::pair<QDateTime, QDateTime>> downloads;
    QObject::connect(&client, &MqttClient::messageReceived, [&](const QString& topic, const QByteArray& body, bool) {
        SignState s;
        if (!topic.endsWith("/state") || !SignState::fromJson(body, s) || s.frames < 9 || s.status != 0) return;
        if (!downloads.empty() && downloads.back().second == s.time) return;
        downloads.emplace_back(s.time.addMSecs(-qint64(s.seconds * 1000)), s.time);
    });
    client.subscribe("lucebox/+/+/state");
    UserMessage why;
    client.start(&why);
    waitFor([&] { return false; }, 1000);
    client.publish("shop/queue/now", "0", 1, true);
    client.publish("lucebox/site-0/s0/text/set", "Now serving {topic:shop/queue/now}", 1, true);
    if (!waitFor([&] { return !downloads.empty(); }, 30000)) return state.SkipWithError("the text never came");
    const std::size_t first = downloads.size();
    std::vector<QDateTime> published;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (int n = 1; clock.elapsed() < 60000; ++n) {
            published.push_back(QDateTime::currentDateTimeUtc());
            client.publish("shop/queue/now", QByteArray::number(n), 1, true);
            waitFor([&] { return clock.elapsed() >= n * 100; }, 1000);
        }
        waitFor([&] { return false; }, 6000);  // the last value's download
    }
    const int made = int(downloads.size() - first);
    qint64 worstMs = 0;
    for (const QDateTime& t : published)
        for (std::size_t i = first; i < downloads.size(); ++i)
            if (downloads[i].first >= t) {
                worstMs = std::max(worstMs, t.msecsTo(downloads[i].second));
                break;
            }
    state.counters["values"] = double(published.size());
    state.counters["downloads"] = made;
    state.counters["most_an_interval_allows"] = 60.0 / 5 + 1;
    state.counters["worst_behind_s"] = double(worstMs) / 1000.0;
    state.counters["interval_s"] = 5;
}
BENCHMARK(BM_AgentLiveFieldEvery100ms)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Context switches of every thread of a process, and its resident memory in KiB.
struct ProcessFigures {
    qint64 switches = 0;
    qint64 rssKiB = 0;
};

// Context switches are kept per thread, and the process's own status file shows those of the main
// thread only, hence the walk through its task directory. Memory is shared by the threads and is
// read once for the process.
ProcessFigures figuresOf(qint64 pid)
{
    ProcessFigures f;
    for (const QString& task :
         QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(QStringLiteral("/proc/%1/task/%2/status").arg(pid).arg(task));
        status.open(QIODevice::ReadOnly);
        // Matches both the voluntary and the nonvoluntary line, so 120 and 5 add 125 to the sum.
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.contains("ctxt_switches:")) f.switches += line.split(':').value(1).trimmed().toLongLong();
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    status.open(QIODevice::ReadOnly);
    // Skips the six characters of the label and takes the number before the unit: "VmRSS: 5320 kB"
    // gives 5320.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) f.rssKiB = line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return f;
}

// Measures an agent that has nothing to do next to a bare idle program, both over the same ten
// seconds, so that the cost of the Qt event loop itself can be told from what the agent adds.
void BM_AgentIdleWith8Signs(benchmark::State& state)
{
    QTemporaryDir dir;
    const quint16 port = freePort();
    Process broker;
    if (!startBroker(broker, dir, port)) return state.SkipWithError("mosquitto did not start");
    std::vector<std::unique_ptr<Process>> displays(8);
    QStringList devices;
    for (auto& d : displays) {
        d = std::make_unique<Process>();
        devices << startSign(*d, 115200);
    }
    Process agent, floor;
    startAgent(agent, dir, port, 0, devices, 115200);
    floor.process.start(LUCEBOX_FLOOR_IDLE, QStringList{});
    floor.process.waitForStarted(5000);
    QThread::sleep(3);  // connected, clocks set, nothing more to do
    constexpr int kSeconds = 10;
    double wakeups = 0, floorWakeups = 0, rss = 0, floorRss = 0;
    for (auto _ : state) {
        // The kernel's counts run from the start of each thread, so only the difference of two
        // readings describes the window: 20 more switches in 10 s are 2 a second. Memory is a
        // level, not a sum, and is taken from the second reading.
        const ProcessFigures a0 = figuresOf(agent.process.processId()), f0 = figuresOf(floor.process.processId());
        QThread::sleep(kSeconds);
        const ProcessFigures a1 = figuresOf(agent.process.processId()), f1 = figuresOf(floor.process.processId());
        wakeups = double(a1.switches - a0.switches) / kSeconds;
        floorWakeups = double(f1.switches - f0.switches) / kSeconds;
        rss = double(a1.rssKiB);
        floorRss = double(f1.rssKiB);
    }
    state.counters["wakeups_per_s"] = wakeups;
    state.counters["floor_wakeups_per_s"] = floorWakeups;
    state.counters["rss_KiB"] = rss;
    state.counters["floor_rss_KiB"] = floorRss;
    // A floor reading of 0, as when its status could not be read, gives a ratio of 0 instead of a
    // division by zero.
    state.counters["rss_ratio"] = floorRss > 0 ? rss / floorRss : 0;
}
// One iteration, as a single one already watches for ten seconds.
BENCHMARK(BM_AgentIdleWith8Signs)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

namespace {

// Reading a site's configuration of many signs in groups (--check-config, and every start),
// beside reading the same text split into lines alone: the lookups by name add little per sign.
QString manySignsConfig(int signs)
{
    QString text = QStringLiteral("broker = mqtt://127.0.0.1\nsite = s\n");
    QStringList names;
    for (int i = 0; i < signs; ++i) {
        text += QStringLiteral("sign s%1 = tcp://h:%2\n").arg(i).arg(1000 + i % 60000);
        names << QStringLiteral("s%1").arg(i);
    }
    return text + QStringLiteral("group all = %1\n").arg(names.join(u' '));
}

void BM_AgentConfigOfManySigns(benchmark::State& state)
{
    const QString text = manySignsConfig(int(state.range(0)));
    for (auto _ : state) {
        AgentConfig config;
        QList<ConfigFault> faults;
        benchmark::DoNotOptimize(parseAgentConfig(text, config, faults));
    }
    QElapsedTimer split;
    split.start();
    benchmark::DoNotOptimize(text.split(u'\n').size());
    state.counters["reference_split_ms"] = double(split.nsecsElapsed()) / 1e6;
}

}  // namespace

BENCHMARK(BM_AgentConfigOfManySigns)->Arg(10000)->Arg(95000)->Unit(benchmark::kMillisecond);

namespace {

// Sizing one broker: N signs, each with its own retained image (the example's, in its envelope),
// its state (as an agent publishes it, with its sources) and a preview picture (a PNG of the
// sign's dots), on one mosquitto. Then N / 20 sites (a client each, as an agent's, subscribing
// its signs' topics and a group's) connect at once, and the time until every site has all its
// retained contents is measured. The broker's memory is set beside the bytes it keeps.
void BM_BrokerSizing(benchmark::State& state)
{
    const int signs = int(state.range(0));
    const int perSite = int(state.range(1));
    const int sites = signs / perSite;
    QTemporaryDir dir;
    Process broker;
    const quint16 port = freePort();
    if (!startBroker(broker, dir, port)) return state.SkipWithError("mosquitto did not start");
    const qint64 brokerPid = broker.process.processId();
    const long before = figuresOf(brokerPid).rssKiB;

    const QByteArray image = encodeImagePayload(exampleImage(dir), QDateTime::currentDateTimeUtc());
    SignState s;
    s.result = QStringLiteral("ok");
    s.appliedSha256 = s.sha256 = QString(64, u'a');
    s.time = s.seen = s.clockSet = QDateTime::currentDateTimeUtc();
    s.groups = {QStringLiteral("all")};
    s.agent = QStringLiteral("lucebox-agent 4.0.0.1");
    s.hasDesired = true;
    s.desiredSha256 = s.sha256;
    ContentSource own;
    own.sha256 = s.sha256.toLatin1();
    own.moment = s.time;
    s.desiredSource = own;
    s.sources = {own};
    const QByteArray stateJson = s.toJson();
    // A 96 x 16 sign drawn 4 pixels a dot, as a preview is.
    QImage picture(96 * 4, 16 * 4, QImage::Format_RGB32);
    picture.fill(qRgb(16, 16, 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 96; ++x)
            if ((x * 7 + y * 3) % 5 == 0)
                for (int dy = 0; dy < 3; ++dy)
                    for (int dx = 0; dx < 3; ++dx) picture.setPixel(x * 4 + dx, y * 4 + dy, qRgb(255, 160, 0));
    QByteArray preview;
    QBuffer buffer(&preview);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");

    MqttClient::Options o;
    o.broker.host = QStringLiteral("127.0.0.1");
    o.broker.port = port;
    MqttClient publisher(o);
    int delivered = 0;
    bool connected = false;
    QObject::connect(&publisher, &MqttClient::connected, [&] { connected = true; });
    QObject::connect(&publisher, &MqttClient::delivered, [&](int) { ++delivered; });
    UserMessage why;
    publisher.start(&why);
    if (!waitFor([&] { return connected; }, 10000)) return state.SkipWithError("no connection");
    qint64 retainedBytes = 0;
    for (int i = 0; i < signs; ++i) {
        const QString at = QStringLiteral("lucebox/site-%1/s%2/").arg(i / perSite).arg(i % perSite);
        publisher.publish(at + QStringLiteral("image/set"), image, 1, true);
        publisher.publish(at + QStringLiteral("state"), stateJson, 1, true);
        publisher.publish(at + QStringLiteral("preview"), preview, 1, true);
        retainedBytes += image.size() + stateJson.size() + preview.size();
        if (i % 200 == 199) waitFor([&] { return delivered >= 3 * (i + 1) - 600; }, 60000);
    }
    publisher.publish(QStringLiteral("lucebox/group/all/image/set"), image, 1, true);
    if (!waitFor([&] { return delivered >= 3 * signs + 1; }, 120000)) return state.SkipWithError("not delivered");
    QThread::msleep(500);
    const long after = figuresOf(brokerPid).rssKiB;

    double seconds = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<MqttClient>> clients;
        std::vector<int> got(std::size_t(sites), 0);
        QMap<QString, int> troubles;  // the clients' lost and failed connections, by reason
        QElapsedTimer clock;
        clock.start();
        for (int k = 0; k < sites; ++k) {
            MqttClient::Options so = o;
            so.clientId = QStringLiteral("site-%1").arg(k);
            auto c = std::make_unique<MqttClient>(so);
            QObject::connect(c.get(), &MqttClient::messageReceived,
                             [&got, k](const QString&, const QByteArray&, bool) { ++got[std::size_t(k)]; });
            QObject::connect(c.get(), &MqttClient::connectionFailed,
                             [&troubles](const QString& reason) { ++troubles[reason]; });
            QObject::connect(c.get(), &MqttClient::disconnected,
                             [&troubles](const QString& reason) { ++troubles[reason]; });
            c->subscribe(QStringLiteral("lucebox/site-%1/+/image/set").arg(k));
            c->subscribe(QStringLiteral("lucebox/group/all/image/set"));
            c->start(&why);
            clients.push_back(std::move(c));
        }
        const bool all = waitFor(
            [&] {
                for (int n : got)
                    if (n < perSite + 1) return false;
                return true;
            },
            300000);
        seconds = double(clock.nsecsElapsed()) / 1e9;
        int complete = 0;
        for (int n : got) complete += n >= perSite + 1;
        if (!all) {
            std::fprintf(stderr, "%d of %d sites received all their contents\n", complete, sites);
            for (auto t = troubles.cbegin(); t != troubles.cend(); ++t)
                std::fprintf(stderr, "  %d: %s\n", t.value(), qPrintable(t.key()));
            return state.SkipWithError("not every site received its contents");
        }
    }
    state.counters["signs"] = signs;
    state.counters["sites"] = sites;
    state.counters["retained_MiB"] = double(retainedBytes) / (1024.0 * 1024.0);
    state.counters["broker_MiB"] = double(after - before) / 1024.0;
    state.counters["broker_per_retained"] = double(after - before) * 1024.0 / double(retainedBytes);
    state.counters["every_site_received_s"] = seconds;
}

}  // namespace

BENCHMARK(BM_BrokerSizing)
    ->Args({1000, 20})
    ->Args({5000, 20})
    ->Args({10000, 20})
    ->Args({10000, 100})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
