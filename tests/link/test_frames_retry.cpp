/*
 * Tests the link layer from the inside out: the checksum and frame layout, the verdict on a single
 * reply, the retry loop around it, and the lookup of the failure text. Most tests open a real port
 * on a scripted pseudo-terminal peer and compare the result with the number of frames the peer
 * recorded. Read time-outs are short, because the silent cases have to wait them out.
 */
#include "core/link/SerialPort.h"
#include "core/link/TransferSession.h"
#include "core/settings/SettingsPath.h"
#include "tests/link/PtyPeer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray B(std::initializer_list<int> bytes)
{
    QByteArray b;
    for (int v : bytes) b.append(char(v));
    return b;
}

TEST(Frames, ChecksumsAndLayout)
{
    std::uint8_t ff[33];
    std::fill(std::begin(ff), std::end(ff), 0xFF);
    // 8 + 33 + 33 * 255 = 8456, which is 0x2108; only the low byte, 08, is kept.
    EXPECT_EQ(SerialPort::computeChecksum(8, 33, ff), 0x08);
    EXPECT_EQ(SerialPort::computeChecksum(6, 0, nullptr), 0x06);

    PtyPeer peer;
    SerialPort port;
    ASSERT_EQ(port.open(peer.path()), 0);
    port.setReadTimeout(1000);
    EXPECT_EQ(exchangeFrame(port, 6, 0, nullptr), LINK_OK);
    const std::uint8_t payload[] = {0x10, 0x20, 0xF0};
    EXPECT_EQ(exchangeFrame(port, 2, 3, payload), LINK_OK);
    const auto frames = peer.frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].raw, B({0x06, 0x00, 0x06}));
    // 02 + 03 + 10 + 20 + F0 is 125 in hex, so the last byte is 25.
    EXPECT_EQ(frames[1].raw, B({0x02, 0x03, 0x10, 0x20, 0xF0, 0x25}));
}

TEST(Frames, RepliesAreJudgedInOrder)
{
    const int c = 5;
    const struct {
        QByteArray reply;
        LinkResult expected;
    } cases[] = {
        {B({c, 1, 0, c + 1}), LINK_OK},
        {B({c, 0, 0, c}), LINK_OK},
        {B({c, 1, 1, c + 2}), LINK_BAD_REPLY},      // the sign refused
        {B({c + 1, 1, 0, c + 2}), LINK_BAD_REPLY},  // wrong echo
        {B({c, 1, 0, c + 2}), LINK_BAD_REPLY},      // wrong checksum
        {B({c, 1}), LINK_BAD_REPLY},                // too short
        {QByteArray(), LINK_NO_REPLY},
        {B({c, 3, 0, c + 3}), LINK_BAD_REPLY},  // claims bytes a reply does not have
        {B({c, 2, 0, c + 2}), LINK_BAD_REPLY},
        {B({c, 1, 0, c + 1, 0x55}), LINK_OK},  // a stray fifth byte is left unread
    };
    for (const auto& t : cases) {
        // A new peer and port for each case, so that a stray or late byte cannot be taken for the
        // next case's reply.
        PtyPeer peer([&](int, const PeerFrame&) { return t.reply; });
        SerialPort port;
        ASSERT_EQ(port.open(peer.path()), 0);
        port.setReadTimeout(100);
        EXPECT_EQ(exchangeFrame(port, c, 0, nullptr), t.expected) << t.reply.toHex().toStdString();
    }
    // Length 2 passes only for command 254, whose checksum then covers itself.
    PtyPeer peer([](int, const PeerFrame&) { return B({254, 2, 0, 0}); });
    SerialPort port;
    ASSERT_EQ(port.open(peer.path()), 0);
    port.setReadTimeout(100);
    EXPECT_EQ(exchangeFrame(port, 254, 0, nullptr), LINK_OK);
}

// Runs sendWithRetry against a peer that answers attempt k with replies[k].
struct RetryRun {
    LinkResult result;
    int attempts;
    int messages;
};

RetryRun retry(int command, std::vector<QByteArray> replies, bool requireReply, std::uint32_t compatible = 1,
               bool hangUpFirst = false)
{
    PtyPeer peer(
        [&](int index, const PeerFrame&) { return index < int(replies.size()) ? replies[index] : QByteArray(); });
    SerialPort port;
    EXPECT_EQ(port.open(peer.path()), 0);
    port.setReadTimeout(100);
    // The hang-up follows the open, so that the write fails and not the opening of the port.
    if (hangUpFirst) peer.hangUp();
    LinkSettings settings;
    settings.retryTimes = 3;
    settings.compatibleMode = compatible;
    int messages = 0;
    LinkHooks hooks;
    hooks.reportFailure = [&](const UserMessage&) { ++messages; };
    // No stop is ever requested on this token, so a result of LINK_STOPPED in the matrix comes
    // from the retry rules themselves.
    const StopToken stop;
    const LinkResult r = sendWithRetry(port, settings, hooks, stop, std::uint8_t(command), 0, nullptr, requireReply);
    return {r, int(peer.frames().size()), messages};
}

TEST(RetryLoop, TheRetryMatrix)
{
    // A well-formed refusal: 2 + 1 + 1 = 4 is the right checksum, and the data byte is 1.
    const QByteArray bad = B({2, 1, 1, 4});
    const QByteArray ok2 = PtyPeer::ack(2);
    struct Case {
        const char* name;
        RetryRun got;
        RetryRun want;
    };
    // Three attempts are the total, not three after the first. A bad reply outweighs silence
    // before or after it, so bad, none, none ends as LINK_BAD_REPLY. Send mode is content once the
    // frame is written, but a write error still fails. Command 6 met by nothing but silence ends
    // without a message in compatible mode; one bad reply is enough to make it a failure again.
    // The runs happen while this array is built; the loop below only compares.
    const Case cases[] = {
        {"ok at once", retry(2, {ok2}, true), {LINK_OK, 1, 0}},
        {"ok on the third attempt", retry(2, {{}, bad, ok2}, true), {LINK_OK, 3, 0}},
        {"bad, none, none", retry(2, {bad}, true), {LINK_BAD_REPLY, 3, 1}},
        {"none at all", retry(2, {}, true), {LINK_NO_REPLY, 3, 1}},
        {"write error", retry(2, {}, true, 1, true), {LINK_IO_ERROR, 0, 1}},
        {"send mode, no reply", retry(2, {}, false), {LINK_OK, 1, 0}},
        {"send mode, bad reply", retry(2, {bad}, false), {LINK_OK, 1, 0}},
        {"send mode, write error", retry(2, {}, false, 1, true), {LINK_IO_ERROR, 0, 1}},
        {"command 6 silent, compatible", retry(6, {}, true, 1), {LINK_STOPPED, 3, 0}},
        {"command 6 silent, not compatible", retry(6, {}, true, 0), {LINK_NO_REPLY, 3, 1}},
        {"command 6 with one bad reply", retry(6, {{}, B({6, 1, 1, 8})}, true, 1), {LINK_BAD_REPLY, 3, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.result, c.want.result) << c.name;
        EXPECT_EQ(c.got.attempts, c.want.attempts) << c.name;
        EXPECT_EQ(c.got.messages, c.want.messages) << c.name;
    }
}

TEST(RetryLoop, StopIsHonouredBeforeAnythingIsWritten)
{
    PtyPeer peer;
    SerialPort port;
    ASSERT_EQ(port.open(peer.path()), 0);
    port.setReadTimeout(100);
    StopToken stop;
    int pumps = 0;
    LinkHooks hooks;
    hooks.pump = [&] {
        if (++pumps == 1) stop.requestStop();  // the click on Stop arrives with the first dispatch
    };
    EXPECT_EQ(sendWithRetry(port, LinkSettings(), hooks, stop, 4, 0, nullptr, true), LINK_STOPPED);
    EXPECT_TRUE(peer.frames().empty());
}

TEST(RetryLoop, UnlimitedAttemptsGoOnUntilStop)
{
    PtyPeer peer([](int, const PeerFrame&) { return QByteArray(); });
    SerialPort port;
    ASSERT_EQ(port.open(peer.path()), 0);
    port.setReadTimeout(1);
    LinkSettings settings;
    settings.retryTimes = 0xFFFFFFFFu;
    StopToken stop;
    int pumps = 0;
    LinkHooks hooks;
    hooks.pump = [&] {
        if (++pumps == 25) stop.requestStop();
    };
    EXPECT_EQ(sendWithRetry(port, settings, hooks, stop, 9, 0, nullptr, true), LINK_STOPPED);
    // One pump for each attempt: the stop in the 25th ends the loop there, long before the limit
    // of 0xFFFFFFFF.
    EXPECT_EQ(pumps, 25);
}

TEST(RetryLoop, TheFailureTextIsKeptPerLanguage)
{
    QTemporaryDir dir;
    const QString settings = dir.path() + "/Settings.ini";
    auto write = [&](const QByteArray& text) {
        // Opening for writing alone truncates the old text, and the file is closed as the lambda
        // returns, so the next lookup reads the new content in full.
        QFile f(settings);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("[Mars]\nCOMMUNICATION_FAILED=\n[Venus]\nCOMMUNICATION_FAILED=Venus fails\n"
          "[Pluto]\nCOMMUNICATION_FAILED=Pluto fails\n");
    setSettingsPathOverride(settings);
    EXPECT_EQ(communicationFailedText("Venus"), "Venus fails");
    // Reading Mars while its text is empty sets up the last check: only a text with content is
    // kept.
    EXPECT_EQ(communicationFailedText("Mars"), "");
    write("[Mars]\nCOMMUNICATION_FAILED=Mars fails\n[Venus]\nCOMMUNICATION_FAILED=Venus fails again\n"
          "[Pluto]\nCOMMUNICATION_FAILED=Pluto fails again\n");
    // A switch of language gets that language's text; a text once read stays for the run.
    EXPECT_EQ(communicationFailedText("Pluto"), "Pluto fails again");
    EXPECT_EQ(communicationFailedText("Venus"), "Venus fails");
    EXPECT_EQ(communicationFailedText("Mars"), "Mars fails") << "an empty text is looked up again";
    // The temporary directory is deleted at the end of the test, so the override must not go on
    // pointing into it.
    setSettingsPathOverride(QString());
}

}  // namespace
