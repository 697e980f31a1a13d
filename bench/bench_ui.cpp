// The window's costs: painting the preview of a full-width row, and everything one keystroke in
// a row's text box sets off (the recount of used columns and the preview's repaint).
#include "desktop/DotMatrixPreview.h"
#include "desktop/MessageForm.h"
#include "desktop/ProjectDocument.h"

#include <QApplication>
#include <QLineEdit>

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
