#include "core/link/DownloadTransfer.h"
#include "core/link/SerialPort.h"
#include "core/sign/SignCommands.h"
#include "simulator/SignAnimator.h"
#include "simulator/SignPeer.h"

#include <gtest/gtest.h>

namespace {

QByteArray frameOf(int command, const QByteArray& payload)
{
    QByteArray f;
    f.append(char(command));
    f.append(char(payload.size()));
    f.append(payload);
    f.append(char(SerialPort::computeChecksum(std::uint8_t(command), std::uint8_t(payload.size()),
                                              reinterpret_cast<const std::uint8_t*>(payload.constData()))));
    return f;
}

QByteArray guard(int mode)
{
    QByteArray p(1, char(mode));
    for (std::uint8_t b : kDownloadGuardPattern) p.append(char(b));
    return p;
}

TEST(SignPeer, FramesInAnySplitAreAnswered)
{
    SignPeer peer;
    const QByteArray bytes = frameOf(1, guard(0)) + frameOf(5, QByteArray("\x0c\x02\x00", 3));
    std::vector<FrameEvent> events;
    for (char c : bytes) {
        for (FrameEvent& e : peer.feed(QByteArrayView(&c, 1), 0)) events.push_back(e);
    }
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].reply.toHex(), "01010002");
    EXPECT_EQ(events[1].reply.toHex(), "05010006");
    EXPECT_EQ(peer.memory().pixelHeight, 12);
    EXPECT_EQ(peer.memory().brightness, 2);
    EXPECT_EQ(peer.memory().lastMode, 0);
}

TEST(SignPeer, RefusalsCarryANonZeroStatus)
{
    QByteArray badChecksum = frameOf(2, QByteArray(8, '\0'));
    badChecksum[10] = char(badChecksum[10] + 1);
    QByteArray badGuard = guard(1);
    badGuard[2] = 0;
    const struct {
        QByteArray frame;
        int status;
    } cases[] = {
        {badChecksum, kStatusBadChecksum},
        {frameOf(12, QByteArray()), kStatusUnknownCommand},
        {frameOf(2, QByteArray(7, '\0')), kStatusBadLength},
        {frameOf(1, badGuard), kStatusBadGuard},
        {frameOf(4, QByteArray("\x05xyz", 4)), kStatusBadChunk},                        // a chunk that is not the next
        {frameOf(9, QByteArray("\x20\x13\x13\x14\x09\x05\x07", 7)), kStatusBadLength},  // month 13
    };
    for (const auto& c : cases) {
        SignPeer peer;
        const auto events = peer.feed(c.frame, 0);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].status, c.status) << c.frame.toHex().toStdString();
        EXPECT_EQ(events[0].reply, SignPeer::reply(events[0].command, c.status));
    }
}

TEST(SignPeer, ChunksArePutTogetherByTheirWrappingIndex)
{
    SignPeer peer;
    QByteArray data;
    for (int i = 0; i < 257 * 32; ++i) data.append(char(i * 7));
    const auto chunks = chunkPayloads(data);
    ASSERT_EQ(chunks.size(), 257u);
    peer.feed(frameOf(3, QByteArray(16, '\0')), 0);
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        const auto events = peer.feed(frameOf(4, chunks[k]), 0);
        ASSERT_EQ(events[0].status, kStatusOk) << k;
        if (k == 100) peer.feed(frameOf(4, chunks[k]), 0);  // sent again after a lost reply
    }
    EXPECT_EQ(peer.memory().messageData, data);

    // The next download starts the data anew with chunk 0.
    peer.feed(frameOf(1, guard(0)), 0);
    peer.feed(frameOf(4, QByteArray("\x00\xAA\xBB", 3)), 0);
    EXPECT_EQ(peer.memory().messageData, QByteArray("\xAA\xBB"));
}

TEST(SignPeer, AHalfFrameIsDroppedAfterAGapOfAFewByteTimes)
{
    // Stray bytes before a frame: dropped once the line has been quiet for a few byte times, so
    // the host's very first attempt gets through.
    SignPeer peer;
    EXPECT_TRUE(peer.feed(QByteArray("\x02\x08\x00", 3), 0).empty());
    auto events = peer.feed(frameOf(6, QByteArray(8, '\x01')), SignPeer::kDefaultGapUs + 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].command, 6);
    EXPECT_EQ(events[0].status, kStatusOk);
    EXPECT_EQ(events[0].atUs, SignPeer::kDefaultGapUs + 1);

    // A frame whose bytes come a little apart is one frame.
    const QByteArray frame = frameOf(6, QByteArray(8, '\x02'));
    EXPECT_TRUE(peer.feed(frame.left(5), 100000).empty());
    events = peer.feed(frame.mid(5), 100000 + SignPeer::kDefaultGapUs);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].status, kStatusOk);

    // The gap follows the line's speed, never below the default.
    EXPECT_EQ(SignPeer::gapForBaud(115200), SignPeer::kDefaultGapUs);
    EXPECT_EQ(SignPeer::gapForBaud(1200), 5 * 10 * 1000000 / 1200);
}

TEST(SignPeer, MisbehaviourOnPurpose)
{
    auto replies = [](Misbehaviour bad, int frames) {
        SignPeer peer(bad);
        QStringList out;
        for (int i = 0; i < frames; ++i) {
            const auto events = peer.feed(frameOf(6, QByteArray(8, '\0')), 0);
            out << (events.empty() ? QStringLiteral("-")
                                   : QString::fromLatin1(events[0].reply.toHex()) + (events[0].hangUp ? "!" : ""));
        }
        return out;
    };
    Misbehaviour drop;
    drop.dropEvery = 2;
    EXPECT_EQ(replies(drop, 4), (QStringList{"06010007", "", "06010007", ""}));
    Misbehaviour corrupt;
    corrupt.corruptEvery = 3;
    EXPECT_EQ(replies(corrupt, 3), (QStringList{"06010007", "06010007", "060100f8"}));
    Misbehaviour silent;
    silent.silentCommand = 6;
    EXPECT_EQ(replies(silent, 2), (QStringList{"", ""}));
    Misbehaviour status;
    status.status = 9;
    EXPECT_EQ(replies(status, 1), (QStringList{"06010910"}));
    Misbehaviour hang;
    hang.hangUpAfter = 2;
    EXPECT_EQ(replies(hang, 2), (QStringList{"06010007", "!"}));
    Misbehaviour delayed;
    delayed.delayMs = 5;
    SignPeer peer(delayed);
    EXPECT_EQ(peer.feed(frameOf(6, QByteArray(8, '\0')), 0)[0].delayMs, 5);
}

TEST(SignAnimator, StaticRowWithALeftClockAndABorder)
{
    SignMemory m;
    m.pixelHeight = 12;
    m.rowLengths[0] = 1;
    m.rowAttributes[0] = 4 | 0x80;  // static, border
    m.overlays[0] = 1;
    m.messageData = QByteArray(12, '\0');  // 8 lit columns on every line
    const SignAnimator animator(64);
    const QDateTime clock(QDate(2026, 1, 2), QTime(3, 4, 5));
    const SignFrame frame = animator.frameAt(m, 0, clock);
    EXPECT_EQ(frame.row, 0);
    const DotGrid clockDots = SignAnimator::overlayDots(m, 1, clock);
    ASSERT_GT(clockDots.columns(), 0);
    // The content starts right of the clock, inside the border.
    EXPECT_TRUE(frame.dots.lit(clockDots.columns() + 1, 5));
    EXPECT_FALSE(frame.dots.lit(clockDots.columns() + 8, 5));
    EXPECT_TRUE(frame.dots.lit(0, 0) || frame.dots.lit(1, 0));  // the border's top line
}

// One row of 8 lit columns at 12 lines with the given attribute byte, on a 32-dot sign.
SignMemory oneRow(std::uint8_t attributes)
{
    SignMemory m;
    m.pixelHeight = 12;
    m.rowLengths[0] = 1;
    m.rowAttributes[0] = attributes;
    m.messageData = QByteArray(12, '\0');
    return m;
}

int litColumns(const DotGrid& g, int line)
{
    int n = 0;
    for (int x = 0; x < g.columns(); ++x) n += g.lit(x, line);
    return n;
}

TEST(SignAnimator, ALogoAsWideAsTheSignLeavesTheContentNoRoom)
{
    // A row of 64 lit columns behind a left logo of 96 columns on a 96-dot sign: the logo fills
    // the sign and nothing of the content is drawn (it was drawn one column past the sign).
    SignMemory m;
    m.pixelHeight = 16;
    m.rowLengths[0] = 8;
    m.rowAttributes[0] = 4;  // static
    m.overlays[0] = 13;      // the logo, at the left
    m.messageData = QByteArray(8 * 16, '\0');
    m.logoBytesPerLine = 12;
    m.logoData = QByteArray(12 * 16, char(0xAA));  // every other column lit
    for (const int width : {96, 64}) {
        SCOPED_TRACE(width);
        const SignAnimator animator(width);
        const QDateTime clock(QDate(2026, 1, 2), QTime(3, 4, 5));
        for (const qint64 t : {0LL, 1000LL}) {
            const SignFrame frame = animator.frameAt(m, t, clock);
            ASSERT_EQ(frame.dots.columns(), width);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < width; ++x) ASSERT_EQ(frame.dots.lit(x, y), x % 2 == 1) << x << "," << y;
        }
    }
}

TEST(SignAnimator, EffectsStepAtTheirSpeed)
{
    const SignAnimator animator(32);
    const QDateTime clock(QDate(2026, 1, 2), QTime(3, 4, 5));
    // Move left at speed 8 (10 ms a step): enters from the right edge, a column a step.
    const SignMemory left = oneRow(2 | (7 << 4));
    EXPECT_EQ(litColumns(animator.frameAt(left, 0, clock).dots, 5), 0);
    EXPECT_TRUE(animator.frameAt(left, 10, clock).dots.lit(31, 5));
    EXPECT_EQ(litColumns(animator.frameAt(left, 40, clock).dots, 5), 4);
    EXPECT_TRUE(animator.frameAt(left, 320, clock).dots.lit(0, 5)) << "after 32 steps it stands at the left";
    // The same at speed 1 (80 ms a step) is eight times slower.
    const SignMemory slow = oneRow(2);
    EXPECT_EQ(litColumns(animator.frameAt(slow, 320, clock).dots, 5), 4);
    // Move up rises a line a step.
    const SignMemory up = oneRow(0 | (7 << 4));
    EXPECT_FALSE(animator.frameAt(up, 0, clock).dots.lit(0, 0));
    EXPECT_TRUE(animator.frameAt(up, 110, clock).dots.lit(0, 11));
    EXPECT_FALSE(animator.frameAt(up, 110, clock).dots.lit(0, 0));
    EXPECT_TRUE(animator.frameAt(up, 120, clock).dots.lit(0, 0));
    // Move down drops a line a step.
    const SignMemory down = oneRow(1 | (7 << 4));
    EXPECT_TRUE(animator.frameAt(down, 110, clock).dots.lit(0, 0));
    EXPECT_FALSE(animator.frameAt(down, 110, clock).dots.lit(0, 11));
    // Static appears at once; snow is complete after 24 steps; split opens from the middle.
    EXPECT_EQ(litColumns(animator.frameAt(oneRow(4), 0, clock).dots, 5), 8);
    const SignMemory snow = oneRow(6 | (7 << 4));
    EXPECT_LT(litColumns(animator.frameAt(snow, 50, clock).dots, 5) +
                  litColumns(animator.frameAt(snow, 50, clock).dots, 6),
              16);
    EXPECT_EQ(litColumns(animator.frameAt(snow, 240, clock).dots, 5), 8);
    SignMemory split = oneRow(7 | (7 << 4));
    split.rowLengths[0] = 4;  // 32 columns
    split.messageData = QByteArray(48, '\0');
    const DotGrid opening = animator.frameAt(split, 30, clock).dots;
    EXPECT_TRUE(opening.lit(16, 5));
    EXPECT_FALSE(opening.lit(0, 5));
    EXPECT_EQ(litColumns(animator.frameAt(split, 170, clock).dots, 5), 32);
}

TEST(SignAnimator, BlinkingHidesTheRowEveryOtherHalfSecond)
{
    const SignAnimator animator(32);
    const QDateTime clock(QDate(2026, 1, 2), QTime(3, 4, 5));
    const SignMemory blink = oneRow(4 | 0x08);
    EXPECT_EQ(litColumns(animator.frameAt(blink, 100, clock).dots, 5), 8);
    EXPECT_EQ(litColumns(animator.frameAt(blink, 700, clock).dots, 5), 0);
    EXPECT_EQ(litColumns(animator.frameAt(blink, 1100, clock).dots, 5), 8);
}

TEST(SignAnimator, RowsTakeTurnsAndBrightnessDims)
{
    const SignAnimator animator(32);
    SignMemory m = oneRow(4);
    m.rowLengths[3] = 1;
    m.rowAttributes[3] = 4;
    m.messageData = QByteArray(24, '\0');
    m.brightness = 2;
    const QDateTime clock;
    EXPECT_EQ(animator.frameAt(m, 100, clock).row, 0);
    EXPECT_EQ(animator.frameAt(m, 2100, clock).row, 3);
    EXPECT_EQ(animator.frameAt(m, 4100, clock).row, 0);
    EXPECT_DOUBLE_EQ(animator.frameAt(m, 100, clock).strength, 0.4);
    EXPECT_EQ(animator.frameAt(SignMemory(), 0, clock).row, -1);
}

TEST(SignAnimator, ThePictureHoldsUntilTheNextChangeItAnnounces)
{
    // The window redraws only when nextChangeMs says the picture may change: between now and
    // then the picture must stay the same, or the window would show a stale sign.
    const SignAnimator animator(32);
    const QDateTime start(QDate(2026, 1, 2), QTime(3, 4, 5, 250));
    SignMemory clockRow = oneRow(4);
    clockRow.overlays[0] = 4;  // a short clock at the left
    struct Case {
        const char* what;
        SignMemory memory;
    };
    const Case cases[] = {
        {"static", oneRow(4)},
        {"move left at speed 8", oneRow(2 | (7 << 4))},
        {"snow at speed 5", oneRow(6 | (4 << 4))},
        {"blinking", oneRow(4 | 0x08)},
        {"border", oneRow(4 | 0x80)},
        {"clock", clockRow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (qint64 t = 0; t < 3000; t += 37) {
            const qint64 next = animator.nextChangeMs(c.memory, t, start.addMSecs(t));
            ASSERT_GE(next, 1);
            const SignFrame now = animator.frameAt(c.memory, t, start.addMSecs(t));
            for (qint64 u = t + 1; u < t + next && u < t + 200; ++u) {
                const SignFrame later = animator.frameAt(c.memory, u, start.addMSecs(u));
                ASSERT_EQ(later.row, now.row) << t << "+" << u - t;
                ASSERT_EQ(later.dots.toText(), now.dots.toText()) << "changed at " << u << ", announced " << t + next;
            }
        }
    }
    // A static row without overlay holds until the next row's turn: no redraw for a while.
    EXPECT_GE(animator.nextChangeMs(oneRow(4), 0, start), 1000);
    // Nothing shown: nothing to redraw.
    EXPECT_EQ(animator.nextChangeMs(SignMemory(), 0, start), -1);
}

}  // namespace
