// One project to many signs: 32 simulated signs, each paced at 9600 baud, get the largest project
// (8192 bytes of message data and a 128-byte logo) from one lucebox-cli download. The parallel
// download's wall time is set beside the slowest of single downloads measured in the same run;
// the aim is at most 1.2 times. Slow by nature (a download at 9600 baud takes about 11 s): run it
// alone with --benchmark_filter=Fleet.
#include "core/project/ProjectFile.h"
#include "tests/render/BmpWriter.h"

#include <QElapsedTimer>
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

// Runs one download to the given ports; its wall time in seconds, or -1 when it failed.
double downloadTime(const QTemporaryDir& dir, const QString& project, const QStringList& ports)
{
    QStringList args = {"--settings", dir.filePath("Settings.ini"), "download", project};
    for (const QString& p : ports) args << "--port" << p;
    QProcess cli;
    QElapsedTimer clock;
    clock.start();
    cli.start(LUCEBOX_CLI, args);
    if (!cli.waitForFinished(600000) || cli.exitCode() != 0) return -1;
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

}  // namespace
