/*
 * Checks IniFile against real files in a temporary folder: how values are found and trimmed, what
 * bytes a write leaves behind, and how writers take turns through a lock file. A typical test puts
 * contents on disk, looks values up by section and key, and after a write compares the whole file,
 * so that a stray change anywhere shows. Lookups follow the file on disk, which lets a test
 * replace it behind an existing IniFile; only a pinned copy stays with the old contents. The
 * locking tests add a second process or a second open of the lock file, and the last test covers
 * the command-line option that chooses the settings file.
 */
#include "core/settings/FileMessages.h"
#include "core/settings/IniFile.h"
#include "tests/TestSupport.h"

#include <QFile>
#include <QStringEncoder>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class IniFileTest : public TempDirTest {
protected:
    // Overwrites the same t.ini on each call, so an IniFile returned earlier in the same test sees
    // the new contents too.
    IniFile write(const QByteArray& contents)
    {
        writeAll(path("t.ini"), contents);
        return IniFile(path("t.ini"));
    }
};

QByteArray utf16le(const QString& text)
{
    // QStringEncoder adds no byte order mark unless told to, so the FF FE mark is put in front by
    // hand.
    QStringEncoder enc(QStringEncoder::Utf16LE);
    return QByteArray("\xFF\xFE", 2) + QByteArray(enc(text));
}

TEST_F(IniFileTest, MissingFileGivesEmptyTextAndDefaults)
{
    // An absent file is not an error for a reader: text comes back empty and a number comes back
    // as the caller's default. QString() equals any empty string, so these checks do not tell null
    // from empty.
    IniFile ini(path("absent.ini"));
    EXPECT_EQ(ini.readString("CONFIGURATION", "BAUDRATE"), QString());
    EXPECT_EQ(ini.readInt("CONFIGURATION", "BAUDRATE", 9600), 9600);
}

TEST_F(IniFileTest, KeysBeforeAnySectionBelongToNoSection)
{
    IniFile ini = write("BAUDRATE=19200\nTIMEOUT=5\n");
    EXPECT_EQ(ini.readInt("CONFIGURATION", "BAUDRATE", 9600), 9600);
    EXPECT_EQ(ini.readString("CONFIGURATION", "TIMEOUT"), QString());
}

TEST_F(IniFileTest, NamesMatchWithoutRegardToCase)
{
    IniFile ini = write("[english]\n1509_title=Send\n[Configuration]\nBaudRate=19200\n");
    EXPECT_EQ(ini.readString("English", "1509_TITLE"), "Send");
    EXPECT_EQ(ini.readInt("CONFIGURATION", "BAUDRATE", 0), 19200);
}

TEST_F(IniFileTest, TextIsCutAt1023Characters)
{
    // The value is nearly twice the limit: of 2000 characters the first 1023 are returned and the
    // rest is dropped without an error.
    const QByteArray longValue(2000, 'x');
    IniFile ini = write("[S]\nK=" + longValue + "\n");
    EXPECT_EQ(ini.readString("S", "K"), QString(1023, u'x'));
}

TEST_F(IniFileTest, BlanksAndOnePairOfQuotesAreRemoved)
{
    // Blanks go first, then one matching pair of quotes, so the blank inside "quoted " survives. C
    // opens with one kind of quote and closes with the other, which is no pair, and both stay.
    IniFile ini = write("[S]\n  A  =  spaced value  \nB=\"quoted \"\nC='x\"\nD=100% full\n");
    EXPECT_EQ(ini.readString("S", "A"), "spaced value");
    EXPECT_EQ(ini.readString("S", "B"), "quoted ");
    EXPECT_EQ(ini.readString("S", "C"), "'x\"");
    EXPECT_EQ(ini.readString("S", "D"), "100% full");
}

TEST_F(IniFileTest, FirstSectionAndFirstKeyWin)
{
    // The second [S] is never merged into the first: K stays 1 and L, which only the second one
    // has, is not found. The line ends are mixed on purpose, and K=u has none at all.
    IniFile ini = write("[S]\nK=1\nK=2\n[T]\nM=t\n[S]\nK=3\nL=4\n[U]\r\nK=u");
    EXPECT_EQ(ini.readString("S", "K"), "1");
    EXPECT_EQ(ini.readString("S", "L"), QString());
    EXPECT_EQ(ini.readString("S", "M"), QString());  // a key of the section after it
    EXPECT_EQ(ini.readString("T", "M"), "t");
    EXPECT_EQ(ini.readString("T", "K"), QString());
    EXPECT_EQ(ini.readString("U", "K"), "u");  // the last line, without a line end
}

TEST_F(IniFileTest, IntegersReadLikeThePlatformReader)
{
    // Reading stops at the first character that does not fit, so "12abc" gives 12 and "abc" gives
    // 0, not the default. Large values wrap at 32 bits: 4294967295 becomes -1 and 4294967296
    // becomes 0. The prefixes 0x, 0o and 0b select the base, and quotes are removed before the
    // number is read.
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"12", 12},         {"  42", 42},      {"12abc", 12}, {"abc", 0},         {"-5", -5},
        {"+7", 7},          {"0x1F", 31},      {"0b101", 5},  {"0o17", 15},       {"300", 300},
        {"4294967295", -1}, {"4294967296", 0}, {"1 000", 1},  {"\"9600\"", 9600},
    };
    // The default of 77 is none of the expected results, so a lookup that wrongly fell back to it
    // would show.
    for (const auto& c : cases) {
        IniFile ini = write(QByteArray("[S]\nK=") + c.text + "\n");
        EXPECT_EQ(ini.readInt("S", "K", 77), c.expected) << c.text;
    }
    // Only an empty value falls back to the default here; text without digits counts as 0.
    IniFile empty = write("[S]\nK=\n");
    EXPECT_EQ(empty.readInt("S", "K", 77), 77);
}

TEST_F(IniFileTest, EveryLookupSeesTheFileAsItIsNow)
{
    IniFile ini = write("[S]\nK=before\n");
    EXPECT_EQ(ini.readString("S", "K"), "before");
    writeAll(path("t.ini"), "[S]\nK=after\n");
    EXPECT_EQ(ini.readString("S", "K"), "after");
}

TEST_F(IniFileTest, APinnedCopyAnswersFromTheFileAsItWasWhenPinned)
{
    // Lookups that must agree (a language's count, index and name) come from one version of the
    // file, even when it is replaced between them; the file itself reads as it is now.
    IniFile ini = write("[S]\nA=1\nB=one\n");
    const IniFile pinned = ini.pinned();
    writeAll(path("t.ini"), "[S]\nA=2\nB=two\n");
    EXPECT_EQ(pinned.readInt("S", "A", 0), 1);
    EXPECT_EQ(pinned.readString("S", "B"), "one");
    EXPECT_EQ(ini.readInt("S", "A", 0), 2);
    EXPECT_EQ(ini.pinned().readString("S", "B"), "two");
    // With the file gone the pinned copy still answers, so it must hold the contents itself, while
    // a new pin of the absent file finds nothing.
    QFile::remove(path("t.ini"));
    EXPECT_EQ(pinned.readString("S", "B"), "one");
    EXPECT_FALSE(ini.pinned().find("S", "B"));
}

TEST_F(IniFileTest, EditsOfAnyKindAreSeenAtTheNextLookup)
{
    // The parsed file is kept between lookups, but never past a change: another program's edit
    // of the same size right after a lookup, an edit of an old file, a replacement, a removal.
    IniFile ini = write("[S]\nK=aaaa\n");
    // This lookup fills the kept copy. The values here all have four characters, so the file size
    // never gives an edit away.
    EXPECT_EQ(ini.readString("S", "K"), "aaaa");
    writeAll(path("t.ini"), "[S]\nK=bbbb\n");
    EXPECT_EQ(ini.readString("S", "K"), "bbbb");
    // An old file is kept once read; editing it changes its stamp.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    // Sets both the access and the modification time far in the past, so that the file counts as
    // old for the next lookups.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path("t.ini")).constData(), old, 0), 0);
    EXPECT_EQ(ini.readString("S", "K"), "bbbb");
    // Read twice without a change between, so the edit that follows has to displace a copy that is
    // already kept.
    EXPECT_EQ(ini.readString("S", "K"), "bbbb");
    writeAll(path("t.ini"), "[S]\nK=cccc\n");
    EXPECT_EQ(ini.readString("S", "K"), "cccc");
    ASSERT_TRUE(ini.writeString("S", "K", "dddd"));
    EXPECT_EQ(ini.readString("S", "K"), "dddd");
    QFile::remove(path("t.ini"));
    EXPECT_EQ(ini.readString("S", "K"), QString());
}

TEST_F(IniFileTest, WritingAValueKeepsEveryOtherByte)
{
    const QByteArray before = "; a comment\r\n"
                              "[CONFIGURATION]\r\n"
                              "serial_port = 3   \r\n"
                              "BAUDRATE=9600\r\n"
                              "\r\n"
                              "[English]\r\n"
                              "1509_TITLE=&Send\r\n";
    IniFile ini = write(before);
    // Section and key are given in another case than the file has. The line is rebuilt with the
    // file's own spelling of the key, without the blanks around the equals sign or after the old
    // value, and with its CR LF kept.
    ASSERT_TRUE(ini.writeString("Configuration", "SERIAL_PORT", "/dev/ttyUSB0"));
    EXPECT_EQ(readAll(path("t.ini")), "; a comment\r\n"
                                      "[CONFIGURATION]\r\n"
                                      "serial_port=/dev/ttyUSB0\r\n"
                                      "BAUDRATE=9600\r\n"
                                      "\r\n"
                                      "[English]\r\n"
                                      "1509_TITLE=&Send\r\n");
}

TEST_F(IniFileTest, NewKeyGoesAtTheEndOfItsSectionBeforeBlankLines)
{
    IniFile ini = write("[A]\nX=1\n\n[B]\nY=2");
    ASSERT_TRUE(ini.writeString("A", "Z", "3"));
    // The last line has no line end, so one must be added before W=4; otherwise the file would
    // read Y=2W=4.
    ASSERT_TRUE(ini.writeString("B", "W", "4"));
    EXPECT_EQ(readAll(path("t.ini")), "[A]\nX=1\nZ=3\n\n[B]\nY=2\nW=4\n");
}

TEST_F(IniFileTest, NewSectionAndNewFileAreCreated)
{
    IniFile ini = write("[A]\nX=1\n");
    // An unknown section is added at the end of the file, with no blank line before it.
    ASSERT_TRUE(ini.writeString("LANGUAGE", "LANGUAGE_INDEX", "1"));
    EXPECT_EQ(readAll(path("t.ini")), "[A]\nX=1\n[LANGUAGE]\nLANGUAGE_INDEX=1\n");

    IniFile fresh(path("new.ini"));
    ASSERT_TRUE(fresh.writeString("CONFIGURATION", "SERIAL_PORT", "0"));
    EXPECT_EQ(readAll(path("new.ini")), "[CONFIGURATION]\nSERIAL_PORT=0\n");
}

TEST_F(IniFileTest, Utf16FilesAreReadAndStayUtf16)
{
    IniFile ini = write(utf16le(QStringLiteral("[LANGUAGE]\r\nLANGUAGE_NAME1=简体中文\r\nLANGUAGE_INDEX=0\r\n")));
    EXPECT_EQ(ini.readString("language", "LANGUAGE_NAME1"), QStringLiteral("简体中文"));
    ASSERT_TRUE(ini.writeString("LANGUAGE", "LANGUAGE_INDEX", "1"));
    EXPECT_EQ(readAll(path("t.ini")),
              utf16le(QStringLiteral("[LANGUAGE]\r\nLANGUAGE_NAME1=简体中文\r\nLANGUAGE_INDEX=1\r\n")));
}

TEST_F(IniFileTest, Utf8WithByteOrderMarkKeepsTheMark)
{
    // The mark must be skipped when reading, or it would become part of the first line and [S]
    // would not be found.
    IniFile ini = write("\xEF\xBB\xBF[S]\nK=\xE4\xB8\xAD\n");
    EXPECT_EQ(ini.readString("S", "K"), QStringLiteral("中"));
    ASSERT_TRUE(ini.writeString("S", "K", QStringLiteral("文")));
    EXPECT_EQ(readAll(path("t.ini")), "\xEF\xBB\xBF[S]\nK=\xE6\x96\x87\n");
}

TEST_F(IniFileTest, InvalidUtf8ElsewhereSurvivesAWrite)
{
    // FF FE 80 is not valid UTF-8. Decoding the whole file and encoding it again would turn these
    // bytes into replacement characters, so a write has to carry untouched lines over as raw
    // bytes.
    IniFile ini = write("[S]\nK=1\nJunk=\xFF\xFE\x80\n");
    ASSERT_TRUE(ini.writeString("S", "K", "2"));
    EXPECT_EQ(readAll(path("t.ini")), "[S]\nK=2\nJunk=\xFF\xFE\x80\n");
}

TEST_F(IniFileTest, Utf16FileEndingInHalfACharacterStaysReadableAfterAWrite)
{
    // The single byte z leaves the text an odd number of bytes long. Appending straight after it
    // would shift each later UTF-16 unit by one byte and make the new section unreadable. Reading
    // X as "1z" afterwards shows that the half was completed to a whole character.
    IniFile ini = write(utf16le(QStringLiteral("[A]\r\nX=1")) + QByteArray(1, 'z'));
    ASSERT_TRUE(ini.writeString("CONFIGURATION", "SERIAL_PORT", "/dev/ttyS0"));
    EXPECT_EQ(ini.readString("CONFIGURATION", "SERIAL_PORT"), "/dev/ttyS0");
    EXPECT_EQ(ini.readString("A", "X"), QStringLiteral("1z"));
}

}  // namespace

namespace {

// Two writers that each read, change and rewrite the file would lose each other's keys if they
// overlapped. The keys differ per process, so all 120 must be there at the end.
TEST_F(IniFileTest, TwoProcessesStoringDifferentKeysAtOnceKeepEachOthers)
{
    const QString file = path("Settings.ini");
    writeAll(file, "[CONFIGURATION]\nBAUDRATE=9600\n");
    const int kKeys = 60;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            IniFile ini(file);
            bool ok = true;
            // The write stands before "&& ok" so that it still runs after an earlier one has
            // failed. The child then leaves through _exit, which skips the destructors and exit
            // handlers it shares with the parent, among them the removal of the temporary folder.
            for (int k = 0; k < kKeys; ++k)
                ok = ini.writeString("CONFIGURATION", QStringLiteral("KEY_%1_%2").arg(c).arg(k), QString::number(k)) &&
                     ok;
            ::_exit(ok ? 0 : 1);
        }
    }
    // Both children must have ended before the file is judged.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const IniFile ini(file);
    int kept = 0;
    // The default of -1 matches no stored number, so a lost key is not counted.
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < kKeys; ++k)
            kept += ini.readInt("CONFIGURATION", QStringLiteral("KEY_%1_%2").arg(c).arg(k), -1) == k;
    EXPECT_EQ(kept, 2 * kKeys);
    EXPECT_EQ(ini.readInt("CONFIGURATION", "BAUDRATE", 0), 9600);
}

TEST_F(IniFileTest, ALockHeldByAnotherProgramIsWaitedForABoundedTimeAndSaid)
{
    const QString file = path("Settings.ini");
    writeAll(file, "[CONFIGURATION]\nBAUDRATE=9600\n");
    // The first write makes the lock file, for its owner alone.
    ASSERT_TRUE(IniFile(file).writeString("CONFIGURATION", "TIMEOUT", "100"));
    const QByteArray lockPath = QFile::encodeName(path(".Settings.ini.lock"));
    struct stat st;
    ASSERT_EQ(::stat(lockPath.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Held elsewhere (a lock on another open of the file, as another program's would be).
    const int holder = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // flock belongs to the open file, not to the process, so this lock blocks the write below even
    // though both run in one process.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    FileFault error;
    EXPECT_FALSE(IniFile(file).writeString("CONFIGURATION", "BAUDRATE", "19200", &error));
    EXPECT_EQ(error.kind, FileFault::LockHeld);
    EXPECT_EQ(error.path, path(".Settings.ini.lock"));
    // The lock is still held here, which shows that reading does not wait for it and that the
    // refused write changed nothing.
    EXPECT_EQ(IniFile(file).readInt("CONFIGURATION", "BAUDRATE", 0), 9600);
    ::close(holder);
    EXPECT_TRUE(IniFile(file).writeString("CONFIGURATION", "BAUDRATE", "19200", &error));
    EXPECT_EQ(IniFile(file).readInt("CONFIGURATION", "BAUDRATE", 0), 19200);
}

TEST_F(IniFileTest, ALockFileOpenToOthersIsClosedToThemAndOneOfAnotherUsersIsRefused)
{
    const QString file = path("Settings.ini");
    writeAll(file, "[CONFIGURATION]\nBAUDRATE=9600\n");
    const QByteArray lockPath = QFile::encodeName(path(".Settings.ini.lock"));
    writeAll(path(".Settings.ini.lock"), QByteArray());
    ASSERT_EQ(::chmod(lockPath.constData(), 0644), 0);  // as earlier versions made it
    // The write itself tightens the mode of a lock file that already exists, from 0644 to 0600.
    ASSERT_TRUE(IniFile(file).writeString("CONFIGURATION", "TIMEOUT", "100"));
    struct stat st;
    ASSERT_EQ(::stat(lockPath.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    if (::geteuid() != 0) return;  // a file of another user needs root to make
    ASSERT_EQ(::chown(lockPath.constData(), 65534, 65534), 0);
    FileFault error;
    EXPECT_FALSE(IniFile(file).writeString("CONFIGURATION", "BAUDRATE", "19200", &error));
    EXPECT_EQ(error.kind, FileFault::LockNotOurs);
    EXPECT_EQ(IniFile(file).readInt("CONFIGURATION", "BAUDRATE", 0), 9600);
}

// Oversized inputs are refused by their size, with the limit in the reason, before they are read.
TEST_F(IniFileTest, ASettingsFileOverItsLimitIsNotReadAndNeverRewritten)
{
    const QString file = path("Settings.ini");
    QByteArray big = "[CONFIGURATION]\nBAUDRATE=9600\n";
    // The two lines in front make the file 30 bytes larger than the limit. BAUDRATE stands at the
    // very start, so reading just the beginning would give 9600 and not the default 0.
    big += QByteArray(IniFile::kLargestFile, '#');
    writeAll(file, big);
    const IniFile ini(file);
    EXPECT_EQ(ini.readInt("CONFIGURATION", "BAUDRATE", 0), 0);
    FileFault error;
    EXPECT_FALSE(ini.writeString("CONFIGURATION", "BAUDRATE", "19200", &error));
    EXPECT_EQ(error.kind, FileFault::TooLarge);
    EXPECT_EQ(error.limit, IniFile::kLargestFile);
    // Worded, the reason names the limit.
    EXPECT_TRUE(messageText("English", fileMessage(MessageKey::SettingNotStored, {file}, error)).contains("1 MiB"));
    EXPECT_EQ(readAll(file), big);
}

}  // namespace

namespace {

TEST_F(IniFileTest, TheSettingsOptionIsTakenInEitherFormAndAMissingFileNameIsAnError)
{
    struct Case {
        QStringList arguments;
        // True means that there was no error, not that an option was found: arguments without
        // --settings also give true and stay as they are.
        bool taken;
        QStringList left;
        QString file;  // the override in force afterwards ("" for none)
    };
    const Case cases[] = {
        {{"info", "--settings", "/tmp/a.ini", "p.zt4"}, true, {"info", "p.zt4"}, "/tmp/a.ini"},
        {{"--settings=/tmp/b.ini", "info"}, true, {"info"}, "/tmp/b.ini"},
        {{"info", "p.zt4"}, true, {"info", "p.zt4"}, ""},
        {{"info", "--settings"}, false, {"info", "--settings"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // The override outlives a call, so it is cleared before each case; otherwise the path of
        // one case would carry over into the next.
        setSettingsPathOverride(QString());
        const SettingsOption found = findSettingsOption(c.arguments);
        EXPECT_EQ(found.file, c.file);
        QStringList arguments = c.arguments;
        // Untitled serves as a marker: it must still be there when the option was accepted, and be
        // replaced when the file name is missing.
        UserMessage error(MessageKey::Untitled);
        EXPECT_EQ(takeSettingsOption(arguments, &error), c.taken);
        EXPECT_EQ(arguments, c.left);
        EXPECT_EQ(error.key, c.taken ? MessageKey::Untitled : MessageKey::SettingsOptionNoFile);
        if (!c.file.isEmpty()) {
            EXPECT_EQ(settingsPath(), c.file);
        }
    }
}

}  // namespace
