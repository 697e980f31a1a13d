/*
 * Tests how a text is found in the settings file by section and key, and how values are put into
 * its placeholders. Where lookups read from is shared state: a test first calls useSettings or
 * setSettingsPathOverride, and the lookups after it use that file, with the shipped one supplying
 * keys it lacks. A message is worded by messageText in one call, or by messageFormat and then
 * expandMessage with the same result. The last tests hold the shipped translations against lists
 * of keys, placeholders and error reasons.
 */
#include "core/base/SystemReason.h"
#include "core/link/NetworkAddress.h"
#include "core/link/PortError.h"
#include "core/settings/Catalogue.h"
#include "core/settings/SettingsPath.h"
#include "tests/TestSupport.h"

#include <cerrno>

namespace {

// The first matching conversion takes the value, %% becomes %, and other percent signs stay as
// they are. The value itself is not expanded again, so "%d %s" put in for %s comes out unchanged.
TEST(ExpandPlaceholder, SubstitutesOnlyTheExpectedConversion)
{
    const struct {
        const char* format;
        char16_t conversion;
        const char* value;
        const char* expected;
    } cases[] = {
        {"Row %d is too long", u'd', "3", "Row 3 is too long"},
        {"%d %d", u'd', "3", "3 %d"},
        {"Row %s %n %x %d", u'd', "3", "Row %s %n %x 3"},
        {"100%% full, row %d", u'd', "8", "100% full, row 8"},
        {"Cannot open %s", u's', "USB adapter", "Cannot open USB adapter"},
        {"Cannot open %d %s %s", u's', "p", "Cannot open %d p %s"},
        {"no placeholder", u'd', "3", "no placeholder"},
        {"trailing %", u'd', "3", "trailing %"},
        {"%s", u's', "%d %s", "%d %s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expandPlaceholder(QString::fromUtf8(c.format), c.conversion, QString::fromUtf8(c.value)),
                  QString::fromUtf8(c.expected))
            << c.format;
}

class CatalogueTest : public TempDirTest {};

TEST_F(CatalogueTest, ATextAnOlderCopyLacksIsTheShippedOne)
{
    // A user's copy made by an older version: it has its own words for one text, leaves another
    // empty on purpose, and lacks the texts added since.
    useSettings(QByteArray(
        "[LANGUAGE]\nLANGUAGE_COUNT=2\nLANGUAGE_INDEX=1\nLANGUAGE_NAME1=English\n"
        "LANGUAGE_NAME2=\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87\n"
        "[English]\nFLEET_TITLE=Signs\nBROKER_TITLE=\n[\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87]\n"));
    // Without the shipped file the fallbacks below would have nothing to read, so the test ends
    // here.
    ASSERT_FALSE(shippedSettingsPath().isEmpty()) << "the build's Settings.ini lies beside the tests";
    EXPECT_EQ(lookupText("English", "FLEET_TITLE"), "Signs");
    // A key that is present but empty counts as an answer, not as a missing text, so the shipped
    // words are not used.
    EXPECT_EQ(lookupText("English", "BROKER_TITLE"), "");
    EXPECT_EQ(lookupText("English", "FLEET_CONNECT"), "&Connect");
    // The fallback goes key by key: the user's file does have this section, but with no keys in
    // it.
    EXPECT_EQ(lookupText(QString::fromUtf8("简体中文"), "FLEET_CONNECT"), QString::fromUtf8("连接(&C)"));
    EXPECT_EQ(messageText(QString::fromUtf8("简体中文"), UserMessage(MessageKey::FleetNoBroker)),
              QString::fromUtf8("尚未设置代理服务器：请先选择“文件 › 代理服务器...”。"));
    // A language the shipped file does not have has only its own texts.
    EXPECT_EQ(lookupText("Deutsch", "FLEET_CONNECT"), "");
}

TEST_F(CatalogueTest, MessagesComeFromTheLanguageSection)
{
    useSettings("[LANGUAGE]\nLANGUAGE_COUNT=2\nLANGUAGE_INDEX=1\nLANGUAGE_NAME1=English\nLANGUAGE_NAME2=Deutsch\n"
                "[english]\nEXCEED_ITEM_LIMIT=Row %d is too long\nEXCEED_TOTAL_LIMIT=100% full\n"
                "[Deutsch]\nEXCEED_ITEM_LIMIT=Zeile %d ist zu lang\n");
    // LANGUAGE_INDEX counts from 0 and the names count from 1, so index 1 is LANGUAGE_NAME2.
    EXPECT_EQ(currentLanguageSection(), "Deutsch");
    // The section is written [english] in the file; its name is matched without regard to case.
    EXPECT_EQ(messageText("English", UserMessage(MessageKey::ExceedItemLimit, {"3"})), "Row 3 is too long");
    EXPECT_EQ(messageText("English", UserMessage(MessageKey::ExceedTotalLimit)), "100% full");
    EXPECT_EQ(messageText("Deutsch", UserMessage(MessageKey::ExceedItemLimit, {"3"})), "Zeile 3 ist zu lang");
    // A missing catalogue message is blank in the window and English on the command line; the
    // program's own texts always have words.
    EXPECT_EQ(messageText("Deutsch", UserMessage(MessageKey::InputInvalid)), QString());
    EXPECT_EQ(messageText("Deutsch", UserMessage(MessageKey::OpenPortFailed, {"/dev/ttyUSB0"}, "Permission denied"),
                          Fallback::Always),
              "The port /dev/ttyUSB0 cannot be opened.\n\nPermission denied");
    EXPECT_EQ(messageText("Deutsch", UserMessage(MessageKey::SaveChanges, {"a.zt4"})), "Save changes to a.zt4?");
    // Numbered values go where their markers stand, in the text's order, and nothing else counts.
    EXPECT_EQ(messageText("Deutsch", UserMessage(MessageKey::DownloadFinished, {"12", "0.8"})),
              "Download finished: 12 frames, 0.8 s.");
    // Here %1 is a and %2 is b; %3 has no value and %s is no numbered marker, so both stay.
    EXPECT_EQ(expandNumbered("%2 %% %1 %3 %s", {"a", "b"}), "b % a %3 %s");
}

TEST_F(CatalogueTest, AWordingLookedUpOnceWordsManyMessagesAsEachWouldBe)
{
    useSettings("[Deutsch]\nROW_CONTROL_NAME=%1 in Zeile %2, 100%%\nEXCEED_ITEM_LIMIT=Zeile %d ist zu lang\n");
    struct Case {
        MessageKey key;
        QStringList arguments;
    };
    // Numbered, one conversion, a catalogue message that is missing, an own text that falls back.
    const Case cases[] = {{MessageKey::RowControlName, {"Effekt", "3"}},
                          {MessageKey::ExceedItemLimit, {"7"}},
                          {MessageKey::InputInvalid, {}},
                          {MessageKey::FontForRow, {"2"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(keyName(c.key).toStdString());
        // The format depends on the section and the key, not on the arguments, so a caller with
        // many rows can fetch it once and expand it for each.
        const QString format = messageFormat("Deutsch", c.key);
        EXPECT_EQ(expandMessage(c.key, format, c.arguments), messageText("Deutsch", UserMessage(c.key, c.arguments)));
    }
    // The wording comes back raw, with %% still doubled; expandMessage is what turns it into a
    // single %.
    EXPECT_EQ(messageFormat("Deutsch", MessageKey::RowControlName), "%1 in Zeile %2, 100%%");
    // A fixed result is needed as well, since the comparison in the loop would also pass if both
    // ways were wrong alike.
    EXPECT_EQ(expandMessage(MessageKey::RowControlName, "%1 in Zeile %2, 100%%", {"Effekt", "3"}),
              "Effekt in Zeile 3, 100%");
}

TEST_F(CatalogueTest, NoLanguageAppliedGivesEmptyTexts)
{
    useSettings("[English]\n1509_TITLE=Send\n");
    // An empty section name finds nothing, even though the key exists in [English].
    EXPECT_EQ(lookupText(QString(), "1509_TITLE"), QString());
    EXPECT_EQ(lookupText("ENGLISH", "1509_TITLE"), "Send");
}

TEST_F(CatalogueTest, InvalidLanguageListGivesNoSection)
{
    // Both names are present in each case, so the count or the index alone decides. With a count
    // of 2 the valid indices are 0 and 1, which makes 2 the first one past the end.
    for (const char* list :
         {"LANGUAGE_COUNT=0\n", "LANGUAGE_COUNT=2\nLANGUAGE_INDEX=2\n", "LANGUAGE_COUNT=2\nLANGUAGE_INDEX=-1\n"}) {
        useSettings(QByteArray("[LANGUAGE]\nLANGUAGE_NAME1=A\nLANGUAGE_NAME2=B\n") + list);
        EXPECT_EQ(currentLanguageSection(), QString()) << list;
    }
}

TEST_F(CatalogueTest, ShippedSettingsHaveEveryKeyInBothLanguages)
{
    setSettingsPathOverride(QStringLiteral(LUCEBOX_SOURCE_DIR "/res/Settings.ini"));
    QStringList keys;
    for (int i = 1; i <= 7; ++i) keys << QStringLiteral("MENU%1_TITLE").arg(i);
    for (int id : {57601, 57603, 57604, 57665, 59392, 59393, 32901, 32902, 32903, 32904, 32905, 32982, 32983, 33000,
                   33001, 33002, 33003, 57670}) {
        keys << QStringLiteral("%1_TITLE").arg(id) << QStringLiteral("%1_INFO").arg(id);
    }
    for (int id :
         {1000, 1001, 1002, 1500, 1501, 1502, 1503, 1504, 1505, 1506, 1507, 1509, 1510, 1511, 1512, 1513, 1514})
        keys << QStringLiteral("%1_TITLE").arg(id);
    keys << "TRANSFER_RUNNING"
         << "FONTDIALOG_TITLE"
         << "FONTDIALOG_FACE"
         << "FONTDIALOG_STYLE"
         << "FONTDIALOG_SIZE"
         << "FONTDIALOG_REGULAR"
         << "FONTDIALOG_BOLD"
         << "FONTDIALOG_ITALIC"
         << "FONTDIALOG_SAMPLE"
         << "PORTLIST_TITLE"
         << "PROGRESS_TITLE";
    keys << "57345_INFO"
         << "CONTENT_TYPE_TEXT"
         << "CONTENT_TYPE_IMAGE"
         << "LOGOEDITOR_TITLE"
         << "BUTTONOK_TITLE"
         << "BUTTONCANCEL_TITLE";
    for (int k = 0; k < 8; ++k) keys << QStringLiteral("ACTION_%1").arg(k);
    for (int k = 0; k < 16; ++k) keys << QStringLiteral("EMBEDED_%1").arg(k);
    // Every message and text of the program's own, in every shipped language.
    const QList<MessageKey> messages = allMessageKeys();
    for (MessageKey key : messages) keys << keyName(key);
    keys << "LOCALE";

    const int count = lookupInt("LANGUAGE", "LANGUAGE_COUNT", 0);
    ASSERT_EQ(count, 2);
    for (int p = 1; p <= count; ++p) {
        const QString section = lookupText("LANGUAGE", QStringLiteral("LANGUAGE_NAME%1").arg(p));
        ASSERT_FALSE(section.isEmpty());
        EXPECT_FALSE(lookupText("LANGUAGE", QStringLiteral("LANGUAGE_INFO%1").arg(p)).isEmpty());
        for (const QString& key : keys)
            EXPECT_FALSE(lookupText(section, key).isEmpty()) << section.toStdString() << " " << key.toStdString();
        for (MessageKey key : messages) {
            // A 0 means the message takes no value, '1' stands for numbered markers, and another
            // character is the one conversion, such as d for %d. A text that takes no value may
            // therefore hold no % at all.
            const char16_t conversion = placeholderOf(key);
            const QString text = lookupText(section, keyName(key));
            const std::string name = keyName(key).toStdString();
            EXPECT_EQ(conversion != 0, text.contains(u'%')) << name;
            // In "%%1" the %1 is replaced and the first % stays, so n = 3 looks for "%3". The
            // comparison works both ways: a marker that the English text lacks fails too.
            if (conversion == u'1') {
                // Every value of the English text has its marker in each language.
                for (int n = 1; n <= 9; ++n)
                    EXPECT_EQ(text.contains(QStringLiteral("%%1").arg(n)),
                              builtinEnglishText(key).contains(QStringLiteral("%%1").arg(n)))
                        << name << " %" << n;
            } else if (conversion) {
                // expandPlaceholder fills just the first one, so a second would be shown to the
                // user unfilled.
                EXPECT_EQ(text.count(QStringLiteral("%") + QChar(conversion)), 1) << name;
            }
        }
        // The text must arrive with a real tab character in it, not with a backslash and a letter.
        EXPECT_TRUE(lookupText(section, "57601_TITLE").contains(u'\t'));
    }
}

}  // namespace

namespace {

TEST_F(CatalogueTest, TheChineseSectionWordsTheSystemsAndThePortsReasons)
{
    setSettingsPathOverride(QStringLiteral(LUCEBOX_SOURCE_DIR "/res/Settings.ini"));
    const QString chinese = QString::fromUtf8("简体中文");
    QStringList keys;
    // This relies on the order of the enum: the loop runs from NotSerialDevice up to, but not
    // including, System, which is tested by errno value below.
    for (int kind = PortError::NotSerialDevice; kind < PortError::System; ++kind) {
        if (kind == PortError::NotSupported || kind == PortError::InvalidArgument) continue;  // never met by a user
        keys << PortError{PortError::Kind(kind), 0, QString()}.textKey();
    }
    for (int e :
         {ENOENT, EACCES, EPERM,  ECONNREFUSED, ETIMEDOUT, EHOSTUNREACH, ENETUNREACH, ECONNRESET, EPIPE,  EBUSY,
          EIO,    ENOSPC, EDQUOT, EROFS,        EISDIR,    ENOTDIR,      ENXIO,       ENODEV,     ENOTTY, EFBIG})
        keys << PortError{PortError::System, e, QString()}.textKey();
    // Every reason a typed network address is refused for.
    for (const char* bad : {"http://sign:80", "tcp://[::1", "tcp://[::1]", "tcp://sign", "tcp://:80", "tcp://a b:1",
                            "tcp://f::1:80", "tcp://sign:0"}) {
        // On failure parseNetworkAddress fills this with the words of the reason and the key of
        // their translation.
        UserMessage fault;
        EXPECT_FALSE(parseNetworkAddress(QString::fromUtf8(bad), &fault)) << bad;
        EXPECT_FALSE(fault.detail.isEmpty()) << bad;
        keys << fault.detailKey;
    }
    for (const QString& key : keys) {
        ASSERT_FALSE(key.isEmpty());
        EXPECT_FALSE(lookupText(chinese, key).isEmpty()) << key.toStdString();
    }

    // The language's words stand in for the system's; a language without them shows the system's.
    UserMessage refused(MessageKey::OpenPortFailed, {"tcp://127.0.0.1:1"}, systemReason(ECONNREFUSED));
    // The detail holds the system's words and detailKey names their translation; messageText takes
    // the translation if the section has one.
    refused.detailKey = systemReasonKey(ECONNREFUSED);
    EXPECT_TRUE(messageText(chinese, refused).endsWith(QString::fromUtf8("\n\n连接被拒绝")))
        << messageText(chinese, refused).toStdString();
    // Compared with systemReason and not with a fixed text, because the system's wording differs
    // between platforms.
    EXPECT_TRUE(messageText("English", refused).endsWith("\n\n" + systemReason(ECONNREFUSED)));
    EXPECT_EQ(systemReasonKey(EOVERFLOW), QString()) << "an uncommon value keeps the system's words";
}

}  // namespace
