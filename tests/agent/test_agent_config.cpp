#include "agent/AgentConfig.h"
#include "core/fleet/ImagePayload.h"
#include "core/fleet/PasswordFile.h"
#include "core/sign/ExportFile.h"
#include "tests/TestSupport.h"

#include <QDateTime>
#include <QFile>

namespace {

const char kGood[] = "# a shop\n"
                     "broker = mqtts://broker.example.net:8883\n"
                     "ca-file = /etc/lucebox/ca.pem\n"
                     "user = shop-12\n"
                     "password-file = /etc/lucebox/agent.password\n"
                     "site = shop-12\n"
                     "sign window = /dev/serial/by-id/usb-FTDI_FT232R_A10K-if00-port0\n"
                     "sign counter = tcp://counter-server.example.net:4001  # the till\n"
                     "group front = window counter\n";

TEST(AgentConfig, TheExampleIsRead)
{
    AgentConfig c;
    QList<ConfigFault> faults;
    ASSERT_TRUE(parseAgentConfig(QString::fromLatin1(kGood), c, faults))
        << english(faults.value(0).message).toStdString();
    EXPECT_TRUE(c.broker.tls);
    EXPECT_EQ(c.broker.host, "broker.example.net");
    EXPECT_EQ(c.broker.port, 8883);
    EXPECT_EQ(c.site, "shop-12");
    EXPECT_EQ(c.prefix, "lucebox");
    ASSERT_EQ(c.signs.size(), 2);
    EXPECT_EQ(c.signs[1].port, "tcp://counter-server.example.net:4001");
    EXPECT_EQ(c.signs[0].groups, QStringList{"front"});
    EXPECT_EQ(c.signs[1].groups, QStringList{"front"});
}

TEST(AgentConfig, EveryFaultIsNamedWithItsLine)
{
    const struct {
        const char* text;
        int line;
        const char* fault;
    } cases[] = {
        {"broker = http://x\nsite = s\nsign a = /dev/ttyUSB0\n", 1, "mqtt:// or mqtts://"},
        {"broker = mqtt://x\nsite = s\nsign a = /dev/ttyUSB0\ncolour = red\n", 4, "unknown setting"},
        {"broker = mqtt://x\nsite = s/t\nsign a = /dev/ttyUSB0\n", 2, "site"},
        {"broker = mqtt://x\nsite = s\nsign a = /dev/ttyUSB0\nsign a = /dev/ttyUSB1\n", 4, "named twice"},
        {"broker = mqtt://x\nsite = s\nsign a = /dev/ttyUSB0\ngroup g = a b\n", 4, "sign b"},
        {"broker = mqtt://x\nsite = s\nsign a = /dev/ttyUSB0\nkeepalive = 4\n", 4, "keepalive"},
        {"broker = mqtt://x\nsite = s\nsign a+b = /dev/ttyUSB0\n", 3, "may hold only"},
        {"broker = mqtt://x\nsite = s\njust words\n", 3, "not \"key = value\""},
        {"broker = mqtt://x\nsite = s\n", 0, "no sign"},
        {"site = s\nsign a = /dev/ttyUSB0\n", 0, "no broker"},
        {"broker = mqtt://x\nsite = s\nsign a = /dev/ttyUSB0\npassword-file = /p\n", 0, "without a user"},
        {"broker = mqtt://x\nsite = s\nsign a = /dev/ttyUSB0\nca-file = /ca\n", 0, "mqtts://"},
        {"broker = mqtt://user:secret@x\nsite = s\nsign a = /dev/ttyUSB0\n", 1, "not part of the address"},
    };
    for (const auto& c : cases) {
        AgentConfig config;
        QList<ConfigFault> faults;
        EXPECT_FALSE(parseAgentConfig(QString::fromLatin1(c.text), config, faults)) << c.text;
        bool found = false;
        for (const ConfigFault& f : faults)
            found =
                found || (f.line == c.line && english(f.message).contains(QLatin1String(c.fault), Qt::CaseInsensitive));
        EXPECT_TRUE(found) << c.text << " -> "
                           << (faults.isEmpty() ? std::string("no fault") : english(faults[0].message).toStdString());
    }
}

class AgentFilesTest : public TempDirTest {};

TEST_F(AgentFilesTest, ThePasswordComesFromItsFileAndAWorldReadableFileIsSaidSo)
{
    writeAll(path("pw"), "s3cret\nignored\n");
    QFile::setPermissions(path("pw"), QFile::ReadOwner | QFile::WriteOwner);
    UserMessage why;
    std::optional<UserMessage> warning;
    EXPECT_EQ(readPasswordFile(path("pw"), &why, &warning), "s3cret");
    EXPECT_FALSE(warning);
    QFile::setPermissions(path("pw"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    EXPECT_EQ(readPasswordFile(path("pw"), &why, &warning), "s3cret");
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->key, MessageKey::PasswordFileOpen);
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
    QByteArray b = hex("02 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  00 00 0C 03 00 00 00 00"
                       "0001 0000 0000 0000 0000 0000 0000 0000");
    b += QByteArray(128, char(0xFF));
    b += hex("20 26 12 15 18 00 00");
    b += QByteArray(12, char(0x3C));
    return b;
}

TEST(ImagePayload, TheEnvelopeCarriesTheCodeAndItsMoment)
{
    const QDateTime when(QDate(2026, 12, 15), QTime(18, 0, 1, 250), Qt::UTC);
    const QByteArray payload = encodeImagePayload(smallCode(), when);
    EXPECT_TRUE(payload.contains("\"format\":\"lucebox-image/1\"")) << payload.toStdString();
    ImagePayload p;
    UserMessage why;
    ASSERT_TRUE(decodeImagePayload(payload, QDateTime(), p, &why)) << english(why).toStdString();
    EXPECT_EQ(p.code, smallCode());
    EXPECT_EQ(p.published, when);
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
    wrongSha.replace(sha256Hex(smallCode()), QByteArray(64, '0'));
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
    EXPECT_FALSE(decodeImagePayload(smallCode().left(180), now, p, &why));
    ASSERT_EQ(why.notes.size(), 1u);
    EXPECT_EQ(why.notes[0].key, MessageKey::ImageWrongSize);
}

}  // namespace

namespace {

TEST(AgentConfig, ALineWithAControlCharacterIsRefusedNotCut)
{
    // A NUL in a port would cut the path where the port is opened: the line is refused instead.
    QString text = QStringLiteral("broker = mqtt://x\nsite = s\nsign a = /dev/ttyUSB0\nsign b = /dev/ttyUSB1");
    text += QChar(0);
    text += QStringLiteral("-other\nsign c = tcp://h:1\x1b[2J\n");
    AgentConfig config;
    QList<ConfigFault> faults;
    EXPECT_FALSE(parseAgentConfig(text, config, faults));
    ASSERT_EQ(faults.size(), 2);
    EXPECT_EQ(faults[0].line, 4);
    EXPECT_EQ(faults[1].line, 5);
    EXPECT_TRUE(english(faults[0].message).contains("control character")) << english(faults[0].message).toStdString();
    ASSERT_EQ(config.signs.size(), 1);
    // A tab between the words is a blank as any other.
    EXPECT_TRUE(
        parseAgentConfig(QStringLiteral("broker\t= mqtt://x\nsite =\ts\nsign a = /dev/ttyUSB0\n"), config, faults));
}

TEST(AgentConfig, TenThousandSignsInGroupsAreRead)
{
    // Names are looked up by a table: a site of many thousands is read in a moment (the figure is
    // in the benchmark), and every sign keeps its groups.
    QString text = QStringLiteral("broker = mqtt://x\nsite = s\n");
    QStringList all, even;
    for (int i = 0; i < 10000; ++i) {
        text += QStringLiteral("sign s%1 = tcp://h:%2\n").arg(i).arg(1000 + i % 60000);
        all << QStringLiteral("s%1").arg(i);
        if (i % 2 == 0) even << QStringLiteral("s%1").arg(i);
    }
    text += QStringLiteral("group all = %1\ngroup even = %2 s0\n").arg(all.join(u' '), even.join(u' '));
    AgentConfig config;
    QList<ConfigFault> faults;
    ASSERT_TRUE(parseAgentConfig(text, config, faults)) << english(faults.value(0).message).toStdString();
    ASSERT_EQ(config.signs.size(), 10000);
    EXPECT_EQ(config.signs[0].groups, (QStringList{"all", "even"}));  // named twice in "even": in it once
    EXPECT_EQ(config.signs[9999].groups, QStringList{"all"});
    text += QStringLiteral("sign s5000 = tcp://h:1\n");
    EXPECT_FALSE(parseAgentConfig(text, config, faults));
    EXPECT_TRUE(english(faults.last().message).contains("s5000 is named twice"))
        << english(faults.last().message).toStdString();
}

}  // namespace
