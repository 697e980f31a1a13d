// libFuzzer target: the simulated sign's side of the line. Any bytes, in any split and at any
// pace, go through the frame parser and the chunk assembly into the sign's memory; the memory is
// then shown as the headless view prints it, animated, and dumped, without a crash and within
// bounds whatever the frames claimed.
#include "simulator/HeadlessView.h"
#include "simulator/SignAnimator.h"
#include "simulator/SignPeer.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Never destroyed: torn down among the statics, after the font cache's thread storage, the
    // application would crash at exit removing the fonts it added.
    static QGuiApplication* app = new QGuiApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    // The first byte picks the misbehaviour and how the rest is split and paced.
    Misbehaviour bad;
    bad.dropEvery = data[0] & 3;
    bad.corruptEvery = (data[0] >> 2) & 3;
    SignPeer peer(bad);
    const std::size_t piece = 1 + ((data[0] >> 4) & 7);
    qint64 now = 0;
    for (std::size_t at = 1; at < size; at += piece) {
        const std::size_t n = std::min(piece, size - at);
        for (const FrameEvent& e :
             peer.feed(QByteArrayView(reinterpret_cast<const char*>(data + at), qsizetype(n)), now)) {
            if (!e.reply.isEmpty() && e.reply.size() != 4) std::abort();
        }
        now += (data[at] & 0x0F) * 1000;
    }
    const SignMemory& m = peer.memory();
    if (m.messageData.size() > kSignMemoryBytes + 32 || m.logoData.size() > kSignMemoryBytes + 32) std::abort();
    const QString text = HeadlessView::describe(m, 96);
    // At most the sign's width a row, and a line of text for each of the rows and the sign.
    if (text.size() > 9 * 200 + 8 * m.pixelHeight * 98) std::abort();
    const SignAnimator animator(64);
    const QDateTime clock(QDate(2024, 3, 3), QTime(10, 5, 7));
    for (qint64 t : {0LL, 450LL, 3000LL}) (void)animator.frameAt(m, t, clock);
    (void)animator.nextChangeMs(m, 100, clock);
    (void)m.toJson();
    return 0;
}
