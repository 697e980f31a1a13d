// The window's costs: painting the preview of a full-width row, everything one keystroke in a
// row's text box sets off (the recount of used columns and the preview's repaint), and the Fleet
// window taking the states of a large fleet.
#include "core/fleet/SignState.h"
#include "desktop/DotMatrixPreview.h"
#include "desktop/FleetTableModel.h"
#include "desktop/FleetWindow.h"
#include "desktop/MessageForm.h"
#include "desktop/ProjectDocument.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>

#include <benchmark/benchmark.h>

namespace {

struct Window {
    Window() : doc(settings.configuration()), view(&doc, settings)
    {
        view.show();
        view.showProject();
        view.onLanguageChanged(QStringLiteral("English"));
        for (int i = 0; i < kRowCount; ++i) {
            view.record().rows[i].enabled = 1;
            view.record().rows[i].content =
                QStringLiteral("Row %1: The quick brown fox jumps over the lazy dog").arg(i + 1);
            view.record().rows[i].fontFace = QStringLiteral("DejaVu Sans");
            view.record().rows[i].fontWeight = 400;
        }
        view.showRecordInControls();
        view.showProject();
        QApplication::processEvents();
    }
    SettingsStore settings;
    ProjectDocument doc;
    MessageForm view;
};

void BM_PreviewPaintFullWidthRow(benchmark::State& state)
{
    Window w;
    DotMatrixPreview* preview = w.view.preview();
    preview->setContent(0, QString(200, u'W'));  // wider than the preview
    preview->setOverlay(1);
    state.counters["dot_columns"] = double((preview->width() + 1) / 2);
    for (auto _ : state) {
        preview->repaint();
    }
}
BENCHMARK(BM_PreviewPaintFullWidthRow)->Unit(benchmark::kMillisecond);

void BM_KeystrokeInARow(benchmark::State& state)
{
    Window w;
    QLineEdit* edit = w.view.contentEdit(0);
    edit->setFocus();
    QString text = edit->text();
    int n = 0;
    for (auto _ : state) {
        // One character typed: the box's change sets off the recount and the preview.
        text[text.size() - 1] = QChar(u'a' + (n++ % 26));
        edit->setText(text);
        w.view.preview()->repaint();
    }
}
BENCHMARK(BM_KeystrokeInARow)->Unit(benchmark::kMillisecond);

}  // namespace

// The Fleet window while the states of many signs (20 a site) arrive within a second, as they
// come after connecting to a broker of a large fleet: the longest the event loop was held
// (worst_gap_ms, against the 1 s over which they arrive) and when the last row was shown.
void BM_FleetWindowManySignStatesInASecond(benchmark::State& state)
{
    const int signs = int(state.range(0));
    QList<QPair<QString, QByteArray>> messages;
    for (int i = 0; i < signs; ++i) {
        const QString site = QStringLiteral("site%1").arg(i / 20), sign = QStringLiteral("sign%1").arg(i % 20);
        if (i % 20 == 0) messages.append({QStringLiteral("lucebox/%1/status").arg(site), "online"});
        SignState s;
        s.sha256 = s.appliedSha256 = QString(64, u'a');
        s.result = QStringLiteral("ok");
        s.frames = 30;
        s.time = s.seen = s.clockSet = QDateTime::currentDateTimeUtc();
        s.groups = {QStringLiteral("all")};
        s.agent = QStringLiteral("lucebox-agent 4.0.0.1");
        messages.append({QStringLiteral("lucebox/%1/%2/state").arg(site, sign), s.toJson()});
    }
    double worstGap = 0, allShown = 0;
    for (auto _ : state) {
        FleetWindow window(QStringLiteral("English"), Configuration(), QString(), nullptr);
        window.show();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        double worst = 0;
        QTimer tick;  // runs whenever the loop is free: the gaps between its runs
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, double(now - last) / 1e6);
            last = now;
        });
        tick.start(0);
        // The messages over a second, a share every millisecond, as the broker hands them over.
        int sent = 0;
        QTimer feed;
        QObject::connect(&feed, &QTimer::timeout, [&] {
            const int due = int(std::min<qint64>(messages.size(), messages.size() * clock.elapsed() / 1000 + 1));
            for (; sent < due; ++sent) window.model()->take(messages[sent].first, messages[sent].second);
        });
        feed.start(1);
        while (window.model()->rowCount() < signs && clock.elapsed() < 30000) QCoreApplication::processEvents();
        allShown = double(clock.nsecsElapsed()) / 1e9;
        worstGap = worst;
    }
    state.counters["signs"] = signs;
    state.counters["worst_gap_ms"] = worstGap;
    state.counters["arrival_s"] = 1.0;
    state.counters["all_shown_s"] = allShown;
}
BENCHMARK(BM_FleetWindowManySignStatesInASecond)
    ->Arg(2000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
