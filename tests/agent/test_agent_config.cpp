/*
 * Feeds configuration texts, held as strings, to parseAgentConfig and checks its three results:
 * the return value, the configuration it fills and the list of faults. The tests go from a full
 * example through one text per fault to control characters and a site of 10000 signs. Faults are
 * compared by line number and by a piece of their English text, so rewording a message can break a
 * test here.
 */
#include "agent/AgentConfig.h"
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
    // value(0) gives an empty fault when the list is empty, so building the failure text cannot
    // itself fail.
    ASSERT_TRUE(parseAgentConfig(QString::fromLatin1(kGood), c, faults))
        << english(faults.value(0).message).toStdString();
    EXPECT_TRUE(c.broker.tls);
    EXPECT_EQ(c.broker.host, "broker.example.net");
    EXPECT_EQ(c.broker.port, 8883);
    EXPECT_EQ(c.site, "shop-12");
    // The text sets no prefix, so this is the default.
    EXPECT_EQ(c.prefix, "lucebox");
    ASSERT_EQ(c.signs.size(), 2);
    // The blanks and the "# the till" comment behind the address are not part of the port.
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
        // The wanted fault may stand anywhere in the list, as one text can have several: the one
        // with "just words" names no sign either.
        bool found = false;
        for (const ConfigFault& f : faults)
            found =
                found || (f.line == c.line && english(f.message).contains(QLatin1String(c.fault), Qt::CaseInsensitive));
        EXPECT_TRUE(found) << c.text << " -> "
                           << (faults.isEmpty() ? std::string("no fault") : english(faults[0].message).toStdString());
    }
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
        // The ports run from 1000 to 10999. With more signs the remainder would keep them at 60999
        // or below, within the range of a port.
        text += QStringLiteral("sign s%1 = tcp://h:%2\n").arg(i).arg(1000 + i % 60000);
        all << QStringLiteral("s%1").arg(i);
        if (i % 2 == 0) even << QStringLiteral("s%1").arg(i);
    }
    // "even" gets s0 twice, first from the list and again at the end of the line.
    text += QStringLiteral("group all = %1\ngroup even = %2 s0\n").arg(all.join(u' '), even.join(u' '));
    AgentConfig config;
    QList<ConfigFault> faults;
    ASSERT_TRUE(parseAgentConfig(text, config, faults)) << english(faults.value(0).message).toStdString();
    ASSERT_EQ(config.signs.size(), 10000);
    EXPECT_EQ(config.signs[0].groups, (QStringList{"all", "even"}));  // named twice in "even": in it once
    // 9999 is odd, so this sign is in "all" alone.
    EXPECT_EQ(config.signs[9999].groups, QStringList{"all"});
    // s5000 already stands among the signs above, thousands of lines earlier, so the repeat must
    // be found across the whole text and not just between neighbours.
    text += QStringLiteral("sign s5000 = tcp://h:1\n");
    EXPECT_FALSE(parseAgentConfig(text, config, faults));
    EXPECT_TRUE(english(faults.last().message).contains("s5000 is named twice"))
        << english(faults.last().message).toStdString();
}

}  // namespace
