// What travels through the broker and what its clients read: the image payload (code.bin in its
// envelope) and the broker's password file.
#include "core/fleet/ImagePayload.h"
#include "core/fleet/PasswordFile.h"
#include "core/sign/ExportFile.h"
#include "tests/TestSupport.h"

#include <QDateTime>
#include <QFile>

#include <optional>

namespace {

class PasswordFileTest : public TempDirTest {};

TEST_F(PasswordFileTest, ThePasswordComesFromItsFileAndAWorldReadableFileIsSaidSo)
{
    writeAll(path("pw"), "s3cret\nignored\n");
    // Set explicitly, because the mode of a newly written file depends on the process's umask and
    // the first read must give no warning.
    QFile::setPermissions(path("pw"), QFile::ReadOwner | QFile::WriteOwner);
    UserMessage why;
    std::optional<UserMessage> warning;
    // Only the first line is the password; its line feed and the second line are left out.
    EXPECT_EQ(readPasswordFile(path("pw"), &why, &warning), "s3cret");
    EXPECT_FALSE(warning);
    QFile::setPermissions(path("pw"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    // Being readable by others gives a warning and not a failure: the password is still returned.
    EXPECT_EQ(readPasswordFile(path("pw"), &why, &warning), "s3cret");
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->key, MessageKey::PasswordFileOpen);
    // A failed read gives an empty text, and the reason is in the message, with the system's error
    // as its detail.
    EXPECT_EQ(readPasswordFile(path("absent"), &why, &warning), QString());
    EXPECT_EQ(why.key, MessageKey::PasswordFileNotRead);
    EXPECT_EQ(why.detailKey, "SYSTEM_ENOENT");
    writeAll(path("empty"), "\n");
    EXPECT_EQ(readPasswordFile(path("empty"), &why, &warning), QString());
    EXPECT_EQ(why.key, MessageKey::PasswordFileEmpty);
}

// A code.bin worked out by hand (12 lines, row 1 one byte a line, no logo).
QByteArray smallCode()
{
    // The parts are 40, 128, 7 and 12 bytes long, 187 together. The tests below rely on the last
    // 12 being the message.
    QByteArray b = hex("02 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  00 00 0C 03 00 00 00 00"
                       "0001 0000 0000 0000 0000 0000 0000 0000");
    b += QByteArray(128, char(0xFF));
    b += hex("20 26 12 15 18 00 00");
    b += QByteArray(12, char(0x3C));
    return b;
}

TEST(ImagePayload, TheEnvelopeCarriesTheCodeAndItsMoment)
{
    // The 250 milliseconds show that the envelope keeps fractions of a second.
    const QDateTime when(QDate(2026, 12, 15), QTime(18, 0, 1, 250), Qt::UTC);
    const QByteArray payload = encodeImagePayload(smallCode(), when);
    EXPECT_TRUE(payload.contains("\"format\":\"lucebox-image/1\"")) << payload.toStdString();
    ImagePayload p;
    UserMessage why;
    // No arrival time is given, since the envelope carries its own moment; the bare code further
    // down has to take the arrival instead.
    ASSERT_TRUE(decodeImagePayload(payload, QDateTime(), p, &why)) << english(why).toStdString();
    EXPECT_EQ(p.code, smallCode());
    EXPECT_EQ(p.published, when);
    // The hash is that of the code inside, not of the whole envelope.
    EXPECT_EQ(p.sha256, sha256Hex(smallCode()));
    EXPECT_EQ(p.image.message.bytes, QByteArray(12, char(0x3C)));

    // A bare code.bin is taken as published when it arrived.
    ASSERT_TRUE(decodeImagePayload(smallCode(), when.addSecs(5), p, &why));
    EXPECT_EQ(p.published, when.addSecs(5));
}

TEST(ImagePayload, WhatIsNotAnImageIsRefused)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QByteArray wrongSha = encodeImagePayload(smallCode(), now);
    // The hash is replaced by another text of 64 characters, so the envelope stays valid JSON and
    // only the comparison with the image can fail.
    wrongSha.replace(sha256Hex(smallCode()), QByteArray(64, '0'));
    // The reason shows how far decoding came. What opens like JSON is judged as an envelope, other
    // bytes as a bare code, and the size comes before both: the run of "x" is no image either, yet
    // is refused as too large.
    const struct {
        const char* name;
        QByteArray payload;
        MessageKey reason;
    } cases[] = {
        {"text", "hello", MessageKey::NotASignImage},
        {"a code.bin cut short", smallCode().left(180), MessageKey::NotASignImage},
        {"broken JSON", "{\"format\":", MessageKey::EnvelopeNotJson},
        {"another format", "{\"format\":\"x\"}", MessageKey::EnvelopeFormat},
        {"no time", "{\"format\":\"lucebox-image/1\",\"image\":\"\"}", MessageKey::EnvelopeNoTime},
        {"a hash that is not the image's", wrongSha, MessageKey::EnvelopeShaMismatch},
        {"too large", QByteArray(kLargestImagePayload + 1, 'x'), MessageKey::PayloadTooLarge},
    };
    for (const auto& c : cases) {
        ImagePayload p;
        UserMessage why;
        EXPECT_FALSE(decodeImagePayload(c.payload, now, p, &why)) << c.name;
        EXPECT_EQ(why.key, c.reason) << c.name << ": " << english(why).toStdString();
    }
    // Why a code.bin is not an image is said under it.
    ImagePayload p;
    UserMessage why;
    // 180 of 187 bytes cuts into the 12 message bytes, so the size no longer fits.
    EXPECT_FALSE(decodeImagePayload(smallCode().left(180), now, p, &why));
    // Asserted first, because the next line reads the note at index 0.
    ASSERT_EQ(why.notes.size(), 1u);
    EXPECT_EQ(why.notes[0].key, MessageKey::ImageWrongSize);
}

}  // namespace
