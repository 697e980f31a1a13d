// The link's own costs against a peer on a pseudo-terminal that answers at once: one exchange,
// and a whole download of the largest message set beside the time its bytes need on the wire.
#include "core/link/DownloadTransfer.h"
#include "core/link/SerialPort.h"
#include "core/link/TransferSession.h"
#include "tests/link/PtyPeer.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ExchangeFrame36(benchmark::State& state)
{
    PtyPeer peer;
    SerialPort port;
    port.open(peer.path());
    port.configure(115200, 8, 0, 0);
    port.setReadTimeout(100);
    std::uint8_t payload[33] = {};
    for (auto _ : state) {
        if (exchangeFrame(port, 4, 33, payload) != LINK_OK) state.SkipWithError("exchange failed");
    }
}
BENCHMARK(BM_ExchangeFrame36)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Opening a sign's line as a transfer does (the checks, the raw mode, the speed) and closing it:
// an agent opens every line of a site this way before each download.
void BM_OpenConfigureClose(benchmark::State& state)
{
    PtyPeer peer;
    for (auto _ : state) {
        SerialPort port;
        if (port.open(peer.path()) != PortError::None) state.SkipWithError("the line did not open");
        port.configure(115200, 8, 0, 0);
        port.purge();
        port.close();
    }
}
BENCHMARK(BM_OpenConfigureClose)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 8192 bytes of message data at 16 lines (64 bytes a line for each of eight rows) and a
// 64-column logo (128 bytes).
SignImage largestImage()
{
    SignImage image;
    image.message.bytes = QByteArray(8192, char(0x5A));
    image.message.rowLengths.fill(64);
    image.logo.bytes = QByteArray(128, char(0xA5));
    image.logo.bytesPerLine = 8;
    image.pixelHeight = 16;
    return image;
}

// Bytes on the wire for a download of the image: every frame and every 4-byte reply.
std::uint64_t wireBytes(const SignImage& image)
{
    auto chunked = [](qsizetype n) { return std::uint64_t(chunkPayloads(QByteArray(n, 0)).size()); };
    const std::uint64_t frames = 7 + chunked(image.message.bytes.size()) + chunked(image.logo.bytes.size());
    const std::uint64_t payload = 5 + 8 + 16 + 3 + 8 + 2 + 7 + std::uint64_t(image.message.bytes.size()) +
                                  chunked(image.message.bytes.size()) + std::uint64_t(image.logo.bytes.size()) +
                                  chunked(image.logo.bytes.size());
    return frames * 3 + payload + frames * 4;
}

void BM_FullDownloadLargest(benchmark::State& state)
{
    PtyPeer peer;
    const SignImage image = largestImage();
    LinkSettings settings;
    LinkHooks hooks;
    const StopToken stop;
    for (auto _ : state) {
        SerialPort port;
        port.open(peer.path());
        port.configure(115200, 8, 0, 0);
        port.setReadTimeout(100);
        if (runPlan(port, planTransfer(image, TransferKind::Download), settings, hooks, stop,
                    [] { return QDateTime::currentDateTime(); }) != LINK_OK)
            state.SkipWithError("download failed");
    }
    const double bits = double(wireBytes(image)) * 10.0;  // start, 8 data bits, stop
    state.counters["wire_ms_9600"] = bits / 9600.0 * 1000.0;
    state.counters["wire_ms_115200"] = bits / 115200.0 * 1000.0;
    state.counters["wire_bytes"] = double(wireBytes(image));
}
BENCHMARK(BM_FullDownloadLargest)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
