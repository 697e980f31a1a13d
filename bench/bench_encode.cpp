// The encoder's costs: a whole build of the message data, and the recount of used columns
// that every keystroke in the form triggers.
#include "core/render/MessageDataBuilder.h"

#include <benchmark/benchmark.h>

namespace {

const QString kFace = QStringLiteral("DejaVu Sans");

ProjectRecord textRows(const QStringList& texts)
{
    ProjectRecord record;
    for (int i = 0; i < texts.size(); ++i) {
        record.rows[i].enabled = 1;
        record.rows[i].content = texts[i];
        record.rows[i].fontFace = kFace;
        record.rows[i].fontWeight = 400;
    }
    return record;
}

// Eight rows of 16-line text, each as long as fits in 512 columns: 64 bytes a line, 8192 bytes
// in all, the largest message set the default limits allow.
ProjectRecord largestSet()
{
    ProjectRecord probe = textRows({QString()});
    QString text;
    const QString pattern = QStringLiteral("Lucebox sign 0123456789 ");
    for (int i = 0;; ++i) {
        probe.rows[0].content = text + pattern[i % pattern.size()];
        if (measureRow(probe, 0) > 512) break;
        text = probe.rows[0].content;
    }
    return textRows(QStringList(8, text));
}

void BM_BuildMessageData_Largest(benchmark::State& state)
{
    const ProjectRecord record = largestSet();
    MessageData data;
    for (auto _ : state) {
        buildMessageData(record, data, nullptr);
        benchmark::DoNotOptimize(data.bytes.data());
    }
    state.counters["bytes"] = double(data.bytes.size());
}
BENCHMARK(BM_BuildMessageData_Largest)->Unit(benchmark::kMillisecond);

void BM_BuildMessageData_Typical(benchmark::State& state)
{
    const ProjectRecord record = textRows({QStringLiteral("Welcome"), QStringLiteral("Open 9-17")});
    MessageData data;
    for (auto _ : state) {
        buildMessageData(record, data, nullptr);
        benchmark::DoNotOptimize(data.bytes.data());
    }
    state.counters["bytes"] = double(data.bytes.size());
}
BENCHMARK(BM_BuildMessageData_Typical)->Unit(benchmark::kMillisecond);

void BM_RecountUsedColumns_8x1024(benchmark::State& state)
{
    QString text;
    while (text.size() < 1024) text += QStringLiteral("The quick brown fox jumps over the lazy dog. ");
    const ProjectRecord record = textRows(QStringList(8, text.left(1024)));
    int used = 0;
    for (auto _ : state) {
        used = countUsedColumns(record);
        benchmark::DoNotOptimize(used);
    }
    state.counters["columns"] = used;
}
BENCHMARK(BM_RecountUsedColumns_8x1024)->Unit(benchmark::kMillisecond);

}  // namespace
