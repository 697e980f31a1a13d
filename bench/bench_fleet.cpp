// One project to many signs: the largest project (8192 bytes of message data and a 128-byte logo)
// from one lucebox-cli download to 32 simulated signs (lucebox-display, paced at 9600 baud), and
// to 1,000 signs on pseudo-terminals answered by one thread (tests/link/PacedPeers), each paced at
// 9600 baud too. The fleet's wall time is set beside single downloads measured in the same run;
// the aim is at most 1.2 times. The thousand signs' run also prints the most threads and memory
// the command line had. Slow by nature (a download at 9600 baud takes about 11 s): run it alone
// with --benchmark_filter=Fleet.
#include "core/base/OpenFileLimit.h"
#include "core/project/ProjectFile.h"
#include "tests/link/PacedPeers.h"
#include "tests/render/BmpWriter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kSigns = 32;
constexpr int kSingles = 2;

// A simulated sign paced at 9600 baud, as lucebox-display runs it headless.
struct Sign {
    QProcess process;
    QString device;

    bool start(const QString& runtime)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime);
        process.setProcessEnvironment(env);
        process.start(LUCEBOX_DISPLAY, {"--headless", "--no-register", "--pace", "9600"});
        if (!process.waitForStarted(5000)) return false;
        const QRegularExpression listening(QStringLiteral("listening on (\\S+)\\n"));
        QByteArray out;
        for (int i = 0; i < 100 && device.isEmpty(); ++i) {
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
            const auto m = listening.match(QString::fromLocal8Bit(out));
            if (m.hasMatch()) device = m.captured(1);
        }
        return !device.isEmpty();
    }
    ~Sign()
    {
        process.terminate();
        process.waitForFinished(3000);
    }
};

// Eight picture rows of 512 columns at 16 lines (64 bytes a line each: 8192 bytes in all) and a
// 64-column logo (128 bytes) shown by the first row.
QString largestProject(const QTemporaryDir& dir)
{
    BmpSpec s;
    s.width = 512;
    s.height = 16;
    s.bitsPerPixel = 1;
    s.palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    s.pixels.assign(16, std::vector<unsigned>(512, 0u));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 512; ++x) s.pixels[y][x] = (x / 3 + y) % 2;
    saveFile(dir.filePath("row.bmp"), makeBmp(s));
    saveFile(dir.filePath("logo.bmp"), makeFilledBmp(64, 16, true));
    Project p;
    for (int i = 0; i < 8; ++i) {
        p.rows[i].enabled = 1;
        p.rows[i].contentType = kContentImage;
        p.rows[i].content = QStringLiteral("row.bmp");
    }
    p.rows[0].overlay = 13;
    LogoSettings logo;
    logo.isImage = 1;
    logo.content = QStringLiteral("logo.bmp");
    const QString path = dir.filePath("largest.zt4");
    saveFile(path, saveProject(p, logo));
    saveFile(dir.filePath("Settings.ini"), "[CONFIGURATION]\nBAUDRATE=9600\nTIMEOUT=100\nRETRY_TIMES=3\n");
    return path;
}

// The most threads and resident memory a process had while it was watched.
struct ProcessPeak {
    int threads = 0;
    double residentMiB = 0;

    void sample(qint64 pid)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly)) return;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Threads:")) threads = std::max(threads, line.mid(8).trimmed().toInt());
            if (line.startsWith("VmRSS:"))
                residentMiB = std::max(residentMiB, line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0);
        }
    }
};

// Runs one download to the given ports (listed in a ports file: a thousand would not fit on a
// command line); its wall time in seconds, or -1 when it failed.
double downloadTime(const QTemporaryDir& dir, const QString& project, const QStringList& ports,
                    ProcessPeak* peak = nullptr)
{
    QFile list(dir.filePath("ports.txt"));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)) return -1;
    list.write(ports.join('\n').toLocal8Bit() + '\n');
    list.close();
    const QStringList args = {"--settings",   dir.filePath("Settings.ini"), "download", project, "--ports-file",
                              list.fileName()};
    QProcess cli;
    QElapsedTimer clock;
    clock.start();
    cli.start(LUCEBOX_CLI, args);
    if (!cli.waitForStarted(10000)) return -1;
    while (!cli.waitForFinished(50))
        if (peak) peak->sample(cli.processId());
    if (cli.exitCode() != 0) return -1;
    return double(clock.nsecsElapsed()) / 1e9;
}

void BM_FleetDownload32SignsAt9600(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString project = largestProject(dir);
    std::vector<std::unique_ptr<Sign>> signs;
    QStringList ports;
    for (int i = 0; i < kSigns; ++i) {
        signs.push_back(std::make_unique<Sign>());
        if (!signs.back()->start(dir.path())) {
            state.SkipWithError("a simulated sign did not start");
            return;
        }
        ports << signs.back()->device;
    }
    double slowestSingle = 0, parallel = 0;
    for (auto _ : state) {
        for (int k = 0; k < kSingles; ++k)
            slowestSingle = std::max(slowestSingle, downloadTime(dir, project, {ports[k]}));
        parallel = downloadTime(dir, project, ports);
        if (slowestSingle <= 0 || parallel <= 0) state.SkipWithError("a download failed");
    }
    state.counters["signs"] = kSigns;
    state.counters["slowest_single_s"] = slowestSingle;
    state.counters["parallel_s"] = parallel;
    state.counters["ratio"] = parallel / slowestSingle;
}
BENCHMARK(BM_FleetDownload32SignsAt9600)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A thousand signs at 9600 baud from one command, against one sign of the same kind.
void BM_FleetDownload1000SignsAt9600(benchmark::State& state)
{
    constexpr int kThousand = 1000;
    raiseOpenFileLimit();  // this process holds both ends' spare descriptors: two a sign
    QTemporaryDir dir;
    const QString project = largestProject(dir);
    PacedPeers peers(kThousand, 9600);
    if (peers.paths().size() < kThousand) {
        state.SkipWithError("the system has not enough pseudo-terminals");
        return;
    }
    double single = 0, fleet = 0;
    ProcessPeak peak, singlePeak;
    for (auto _ : state) {
        single = downloadTime(dir, project, {peers.paths()[0]}, &singlePeak);
        fleet = downloadTime(dir, project, peers.paths(), &peak);
        if (single <= 0 || fleet <= 0) state.SkipWithError("a download failed");
    }
    state.counters["signs"] = kThousand;
    state.counters["single_s"] = single;
    state.counters["fleet_s"] = fleet;
    state.counters["ratio"] = fleet / single;
    state.counters["cli_threads_peak"] = peak.threads;
    state.counters["cli_rss_peak_MiB"] = peak.residentMiB;
    state.counters["single_rss_peak_MiB"] = singlePeak.residentMiB;
}
BENCHMARK(BM_FleetDownload1000SignsAt9600)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
