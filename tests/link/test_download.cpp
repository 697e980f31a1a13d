/*
 * Runs whole transfers against a scripted pseudo-terminal peer and checks the frames that arrive,
 * the progress numbers, the busy changes and the outcome. The fixture prepares a project, its logo
 * and a target; transfer() points the target at the peer and records what the hooks report in the
 * fixture's members. Tests change the project, target or script beforehand, or step in through the
 * pump hook while a transfer runs. Refusals, the clock sync and the splitting into chunks have
 * tests of their own.
 */
#include "core/link/DownloadTransfer.h"
#include "core/link/SerialPort.h"
#include "core/render/SignImageBuilder.h"
#include "tests/TestSupport.h"
#include "tests/link/PtyPeer.h"
#include "tests/render/BmpWriter.h"

#include <QThread>

namespace {

// A fixed time makes the clock frame predictable: its payload 20 13 01 14 09 05 07 is the date and
// time with each pair of decimal digits written as one hex byte.
const QDateTime kJan14 = QDateTime(QDate(2013, 1, 14), QTime(9, 5, 7));

class DownloadTest : public TempDirTest {
protected:
    // 12 lines; row 1: a 3 x 2 picture (white, black, white / black, white, black), effect 2,
    // speed index 3; row 2: no content, the logo at the left; the logo: 8 x 12 white.
    void SetUp() override
    {
        TempDirTest::SetUp();
        BmpSpec s;
        s.width = 3;
        s.height = 2;
        s.bitsPerPixel = 24;
        s.pixels = {{0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}, {0xFF000000, 0xFFFFFFFF, 0xFF000000}};
        record.pixelHeight = 12;
        record.rows[0].enabled = 1;
        record.rows[0].contentType = kContentImage;
        record.rows[0].content = saveFile(path("row.bmp"), makeBmp(s));
        record.rows[0].effect = 2;
        record.rows[0].speed = 3;
        record.rows[1].enabled = 1;
        record.rows[1].overlay = 13;
        LogoSettings logo;
        logo.isImage = 1;
        logo.content = saveFile(path("logo.bmp"), makeFilledBmp(8, 12, true));
        logoImages = rebuildLogoImages(logo);
        target.baudRate = 115200;
        target.timeoutMs = 200;
    }

    // Blocks until the transfer is over. pumpAction runs inside it, on each pump call, and gets
    // the stop token, so a test can act in mid-transfer without a second thread.
    TransferOutcome transfer(PtyPeer& peer, TransferKind kind, std::function<void(StopToken&)> pumpAction = {})
    {
        target.portPath = peer.path();
        LinkHooks hooks;
        hooks.progress = [this](int p) { progress.push_back(p); };
        hooks.reportFailure = [this](const UserMessage& failure) {
            // The kind of failure is checked here for all tests that use transfer(), which then
            // need only compare the count.
            EXPECT_EQ(failure.key, MessageKey::CommunicationFailed);
            ++failures;
        };
        hooks.busyChanged = [this](bool busy) { busyStates.push_back(busy); };
        hooks.pump = [&] {
            if (pumpAction) pumpAction(stop);
        };
        // The image is built from the record before runTransfer() is entered, and the clock always
        // returns kJan14.
        return runTransfer(signImageOf(record, logoImages), kind, target, hooks, stop, [] { return kJan14; });
    }

public:
    // Public because the refusal cases change these through a DownloadTest&, which a test class
    // derived from the fixture could not do with protected members.
    ProjectRecord record;
    LogoImages logoImages;
    LinkTarget target;
    StopToken stop;
    std::vector<int> progress;
    std::vector<bool> busyStates;
    int failures = 0;
};

// Gives whole frames as spaced hex text, the form kDownloadFrames is written in, so that the two
// compare directly and a mismatch is readable.
QByteArrayList raw(const std::vector<PeerFrame>& frames)
{
    QByteArrayList list;
    for (const PeerFrame& f : frames) list << f.raw.toHex(' ');
    return list;
}

// Each frame is command, payload length, payload and the low byte of the sum of all before it:
// 01+05+00+5a+a5+c3+3c = 204 hex, so 04. In command 4 the payload is the chunk index 00 and one
// byte for each of 12 lines. White is a 0 bit, the leftmost pixel is the high bit and unused bits
// are 1: white, black, white gives 0101 1111, 5f, and the second line gives bf. The white logo in
// command 8 is therefore all zeros.
const QByteArrayList kDownloadFrames = {
    "01 05 00 5a a5 c3 3c 04",
    "02 08 32 00 00 00 00 00 00 00 3c",
    "03 10 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 14",
    "04 0d 00 5f bf ff ff ff ff ff ff ff ff ff ff 25",
    "05 03 0c 03 00 17",
    "06 08 00 0d 00 00 00 00 00 00 1b",
    "07 02 00 01 0a",
    "08 0d 00 00 00 00 00 00 00 00 00 00 00 00 00 15",
    "09 07 20 13 01 14 09 05 07 6d",
};

TEST_F(DownloadTest, AFullDownloadFrameByFrame)
{
    PtyPeer peer;
    const TransferOutcome outcome = transfer(peer, TransferKind::Download);
    ASSERT_EQ(outcome.kind, TransferOutcome::Finished) << keyName(outcome.refusal.key).toStdString();
    EXPECT_EQ(outcome.result, LINK_OK);
    EXPECT_EQ(raw(peer.frames()), kDownloadFrames);
    // Of these, 65 goes with the message data and 95 with the logo; the final 0 resets the
    // display.
    EXPECT_EQ(progress, (std::vector<int>{10, 15, 20, 25, 65, 70, 75, 80, 95, 100, 0}));
    EXPECT_EQ(busyStates, (std::vector<bool>{true, false}));
    EXPECT_EQ(failures, 0);
}

TEST_F(DownloadTest, SendDiffersOnlyInTheFirstByteOfCommand1)
{
    PtyPeer peer([](int, const PeerFrame&) { return QByteArray(); });  // Send needs no replies
    target.timeoutMs = 20;
    const TransferOutcome outcome = transfer(peer, TransferKind::Send);
    EXPECT_EQ(outcome.result, LINK_OK);
    QByteArrayList want = kDownloadFrames;
    // The payload byte goes from 00 to 01, and the checksum follows from 04 to 05.
    want[0] = "01 05 01 5a a5 c3 3c 05";
    EXPECT_EQ(raw(peer.frames()), want);
}

TEST_F(DownloadTest, StopBetweenChunksEndsQuietlyAndRestores)
{
    // 100 bytes of message data: four chunks of command 4.
    record.pixelHeight = 16;
    record.rows[0].content = saveFile(path("wide.bmp"), makeFilledBmp(48, 16, true));
    record.rows[1].overlay = 0;
    int frames = 0;
    PtyPeer peer;
    const TransferOutcome outcome = transfer(peer, TransferKind::Download, [&](StopToken& stopToken) {
        if (++frames == 5) stopToken.requestStop();  // Stop clicked while the second chunk was on its way
    });
    EXPECT_EQ(outcome.kind, TransferOutcome::Finished);
    EXPECT_EQ(outcome.result, LINK_STOPPED);
    const auto sent = peer.frames();
    // The pump runs ahead of a frame, so a stop at its fifth call leaves four frames: commands 1,
    // 2 and 3 and the first chunk of command 4.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent.back().command, 4);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(progress.back(), 0);
    EXPECT_EQ(busyStates, (std::vector<bool>{true, false}));
}

TEST_F(DownloadTest, ChunkProgressAndTheSkippedCommands)
{
    // 96 bytes of message data at 16 lines (six bytes a line): three full chunks.
    record.pixelHeight = 16;
    record.rows[0].content = saveFile(path("wide.bmp"), makeFilledBmp(48, 16, true));
    record.rows[1].overlay = 0;
    record.rows[2].overlay = 1;  // a clock on a disabled row: sent as 0
    PtyPeer peer;
    ASSERT_EQ(transfer(peer, TransferKind::Download).result, LINK_OK);
    // 25 + 1280k / 96 after chunks 1 and 2, 65 after the last; no command 8.
    EXPECT_EQ(progress, (std::vector<int>{10, 15, 20, 25, 38, 51, 65, 70, 75, 80, 100, 0}));
    // Command 4 appears once for each chunk.
    QList<int> commands;
    for (const PeerFrame& f : peer.frames()) commands << f.command;
    EXPECT_EQ(commands, (QList<int>{1, 2, 3, 4, 4, 4, 5, 6, 7, 9}));
}

TEST_F(DownloadTest, NoMessageDataButAClock)
{
    // With the picture row off and a clock in place of the logo, both command 4 and command 8 drop
    // out, and with them the progress steps 65 and 95.
    record.rows[0].enabled = 0;
    record.rows[1].overlay = 3;
    PtyPeer peer;
    ASSERT_EQ(transfer(peer, TransferKind::Download).result, LINK_OK);
    QList<int> commands;
    for (const PeerFrame& f : peer.frames()) commands << f.command;
    EXPECT_EQ(commands, (QList<int>{1, 2, 3, 5, 6, 7, 9}));
    EXPECT_EQ(progress, (std::vector<int>{10, 15, 20, 25, 70, 75, 80, 100, 0}));
    // Index 4 is command 6, where the second byte is row 2's overlay: 3 here, 0d for the logo's 13
    // in kDownloadFrames. Index 5 is command 7, which carries 0001 there and 0000 without message
    // data.
    EXPECT_EQ(peer.frames()[4].payload.toHex(), "0003000000000000");
    EXPECT_EQ(peer.frames()[5].payload.toHex(), "0000");
}

TEST_F(DownloadTest, RefusalsBeforeAnythingIsSent)
{
    PtyPeer peer;
    const struct {
        const char* name;
        std::function<void(DownloadTest&)> setup;
        const char* key;
    } cases[] = {
        {"no port", [](DownloadTest& t) { t.target.portPath.clear(); }, "NO_PORT_FOUND"},
        {"absent port", [](DownloadTest& t) { t.target.portPath = "/dev/absent-tty"; }, "PORT_NOT_CONNECTED"},
        {"not a serial line", [](DownloadTest& t) { t.target.portPath = "/dev/null"; }, "OPEN_PORT_FAILED"},
        {"nothing to send", [](DownloadTest& t) { t.record = ProjectRecord(); }, "INPUT_INVALID"},
        {"logo missing", [](DownloadTest& t) { t.logoImages = LogoImages(); }, "LOGO_INVALID"},
    };
    for (const auto& c : cases) {
        // Puts back the record, logo and timing that the previous case may have changed. SetUp()
        // leaves the port path alone, so it is set next, before the case's own change can replace
        // it.
        SetUp();
        target.portPath = peer.path();
        c.setup(*this);
        LinkHooks hooks;
        const TransferOutcome outcome = runTransfer(signImageOf(record, logoImages), TransferKind::Download, target,
                                                    hooks, stop, [] { return kJan14; });
        EXPECT_EQ(outcome.kind, TransferOutcome::Refused) << c.name;
        EXPECT_EQ(keyName(outcome.refusal.key).toStdString(), c.key) << c.name;
    }
    EXPECT_TRUE(peer.frames().empty());
    SerialPort again;
    EXPECT_EQ(again.open(peer.path()), 0) << "every refusal closed the port";
}

TEST_F(DownloadTest, APeerThatHangsUpMidTransferIsAnError)
{
    // Indices count from 0, so the line closes on the fourth frame, command 4, after three good
    // exchanges.
    PtyPeer peer(
        [](int index, const PeerFrame& f) { return index == 3 ? PtyPeer::hangUpReply() : PtyPeer::ack(f.command); });
    const TransferOutcome outcome = transfer(peer, TransferKind::Download);
    EXPECT_EQ(outcome.kind, TransferOutcome::Finished);
    EXPECT_EQ(outcome.result, LINK_IO_ERROR);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(progress.back(), 0);
}

TEST_F(DownloadTest, ClockSyncSendsOneFrame)
{
    // transfer() is not used here, so the test sets the port path and the one hook it needs
    // itself. The frame must equal the last one of a full download.
    PtyPeer peer;
    target.portPath = peer.path();
    LinkHooks hooks;
    hooks.busyChanged = [this](bool busy) { busyStates.push_back(busy); };
    const TransferOutcome outcome = runClockSync(target, hooks, stop, [] { return kJan14; });
    EXPECT_EQ(outcome.result, LINK_OK);
    ASSERT_EQ(peer.frames().size(), 1u);
    EXPECT_EQ(peer.frames()[0].raw.toHex(' '), "09 07 20 13 01 14 09 05 07 6d");
    EXPECT_EQ(busyStates, (std::vector<bool>{true, false}));
}

TEST_F(DownloadTest, ClockSyncAgainstASilentSignStopsOnRequest)
{
    PtyPeer peer([](int, const PeerFrame&) { return QByteArray(); });
    target.portPath = peer.path();
    // A short timeout lets the unanswered attempts pass quickly; with practically endless retries,
    // the stop request is what ends the run.
    target.timeoutMs = 1;
    target.link.retryTimes = 0xFFFFFFFFu;  // RETRY_TIMES=0: no limit
    int pumps = 0;
    LinkHooks hooks;
    hooks.pump = [&] {
        if (++pumps == 10) stop.requestStop();
    };
    const TransferOutcome outcome = runClockSync(target, hooks, stop, [] { return kJan14; });
    EXPECT_EQ(outcome.result, LINK_STOPPED);
    EXPECT_EQ(pumps, 10) << "nine attempts, then the stop";
    // Each attempt purges the line first, so a frame the peer had not read yet may be gone; none
    // comes after the stop.
    QThread::msleep(100);
    // The first pause gives the peer's thread time to read what is still on the line; the second
    // shows that the count no longer grows.
    const std::size_t seen = peer.frames().size();
    EXPECT_GE(seen, 1u);
    EXPECT_LE(seen, 9u);
    QThread::msleep(100);
    EXPECT_EQ(peer.frames().size(), seen);
}

TEST(Chunks, SizesAndIndices)
{
    // A chunk holds up to 32 data bytes behind one index byte. So 33 bytes become 32 + 1 and 1 +
    // 1, lengths 33 and 2, while 64 bytes fill two chunks exactly and leave no empty third.
    const struct {
        int bytes;
        std::vector<int> payloadLengths;
    } cases[] = {{1, {2}}, {32, {33}}, {33, {33, 2}}, {64, {33, 33}}, {65, {33, 33, 2}}};
    for (const auto& c : cases) {
        QByteArray data(c.bytes, 'x');
        const auto chunks = chunkPayloads(data);
        std::vector<int> lengths;
        for (std::size_t k = 0; k < chunks.size(); ++k) {
            lengths.push_back(int(chunks[k].size()));
            EXPECT_EQ(int(uchar(chunks[k][0])), int(k));
        }
        EXPECT_EQ(lengths, c.payloadLengths) << c.bytes;
    }
    // The index wraps after 255: 8224 bytes need 257 chunks.
    const auto many = chunkPayloads(QByteArray(8224, 'y'));
    // 8224 / 32 = 257. This has to be an ASSERT, since the next checks index up to 256.
    ASSERT_EQ(many.size(), 257u);
    EXPECT_EQ(uchar(many[255][0]), 255);
    EXPECT_EQ(uchar(many[256][0]), 0);
}

}  // namespace

namespace {

TEST_F(DownloadTest, ChangesDuringATransferDoNotReachTheSign)
{
    // The form stays live during a transfer; what it changes meanwhile waits for the next one.
    PtyPeer peer;
    int pumps = 0;
    const TransferOutcome outcome = transfer(peer, TransferKind::Download, [&](StopToken&) {
        // By the second pump call most frames are still to come, so a transfer that read the live
        // record would show it: row 2's overlay of 0, for one, would change command 6 and drop
        // command 8.
        if (++pumps == 2) {
            record.pixelHeight = 16;
            record.brightness = 1;
            record.rows[1].overlay = 0;
            record.rows[0].effect = 7;
        }
    });
    ASSERT_EQ(outcome.result, LINK_OK);
    EXPECT_EQ(raw(peer.frames()), kDownloadFrames);
}

}  // namespace
