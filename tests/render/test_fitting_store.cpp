/*
 * These tests pin down a store that keeps fitting results as key and value pairs in a text file: a
 * header line, a fingerprint line, then one tab-separated entry a line. They write through one
 * store object and read through a second one on the same path, so that what is checked has gone
 * through the file. Entries count only while the fingerprint matches, damage costs no more than
 * what it touches, and a save without news does not write. The last test runs the command line
 * program against a cache folder of its own and edits the store between runs.
 */
#include "core/render/FittingStore.h"
#include "tests/CliRunner.h"
#include "tests/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace {

class FittingStoreTest : public TempDirTest {
protected:
    QString storeFile() const { return path("cache/lucebox/fitting-test"); }
    // The store takes a callable rather than a value. The lambda keeps only the pointer, so the
    // text must outlive the store; the string literals passed here do.
    static std::function<QByteArray()> fingerprint(const char* value)
    {
        return [value] { return QByteArray(value); };
    }
};

TEST_F(FittingStoreTest, KeepsWhatWasFittedForTheSameFingerprintOnly)
{
    // The key holds the tab and line breaks that separate entries in the file, and a literal %09,
    // which an escaping that left the percent sign alone would read back as a tab.
    const QString oddKey = QStringLiteral("ink/A\tface\r\nnamed 100%09");
    {
        FittingStore store(storeFile(), fingerprint("f1"));
        EXPECT_FALSE(store.find("size/DejaVu Sans/400/0/16/96"));
        store.add("size/DejaVu Sans/400/0/16/96", "10.5");
        store.add(oddKey, "1 15");
        ASSERT_TRUE(store.save());
    }
    FittingStore again(storeFile(), fingerprint("f1"));
    EXPECT_EQ(again.find("size/DejaVu Sans/400/0/16/96"), QStringLiteral("10.5"));
    EXPECT_EQ(again.find(oddKey), QStringLiteral("1 15"));

    // Other fonts or other drawing code: nothing is taken, and the next save starts afresh.
    FittingStore other(storeFile(), fingerprint("f2"));
    EXPECT_FALSE(other.find("size/DejaVu Sans/400/0/16/96"));
    other.add("size/Unifont/400/0/16/96", "12");
    ASSERT_TRUE(other.save());
    EXPECT_EQ(readAll(storeFile()), QByteArray("lucebox fitting 1\nf2\nsize/Unifont/400/0/16/96\t12\n"));
}

TEST_F(FittingStoreTest, ADamagedFileCountsAsEmptyOrLosesOnlyItsDamagedLines)
{
    // The first case gives its length, 8 + 3 = 11 bytes, because a QByteArray made from a plain
    // literal would end at the first zero byte. In the last case a valid entry precedes 307200
    // bytes of filler and is still not found: an oversized file is refused whole, not read up to a
    // limit.
    const struct {
        const char* what;
        QByteArray contents;
        bool keptFound;
    } cases[] = {
        {"not a store", QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11), false},
        {"header only", "lucebox fitting 1\n", false},
        {"another version", "lucebox fitting 2\nf1\nkept\t1\n", false},
        {"cut short", "lucebox fitting 1\nf1\nkept\t1\nhalf a li", true},
        {"lines without a value", "lucebox fitting 1\nf1\n\tnokey\nnovalue\nkept\t1\n", true},
        {"larger than a store may be", "lucebox fitting 1\nf1\nkept\t1\n" + QByteArray(300 * 1024, 'x'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(path("damaged"), c.contents);
        FittingStore store(path("damaged"), fingerprint("f1"));
        EXPECT_EQ(store.find("kept").has_value(), c.keptFound);
        EXPECT_FALSE(store.find("novalue"));
        // Whatever the damage was, the store must stay usable: a new entry is saved over the
        // damaged file and found again.
        store.add("new", "2");
        ASSERT_TRUE(store.save());
        FittingStore reread(path("damaged"), fingerprint("f1"));
        EXPECT_EQ(reread.find("new"), QStringLiteral("2"));
    }
}

TEST_F(FittingStoreTest, NothingIsWrittenWhenNothingNewWasFitted)
{
    FittingStore store(storeFile(), fingerprint("f1"));
    // A lookup that finds nothing is no news either, so the save below succeeds without creating
    // the file.
    EXPECT_FALSE(store.find("size/X"));
    EXPECT_TRUE(store.save());
    EXPECT_FALSE(QFileInfo::exists(storeFile()));
    store.add("size/X", "9");
    ASSERT_TRUE(store.save());
    // Another program's line, added since: a save with nothing new leaves the file alone.
    writeAll(storeFile(), readAll(storeFile()) + "another\t1\n");
    // The key already has this value, so adding it again must not mark the store as changed.
    store.add("size/X", "9");
    EXPECT_TRUE(store.save());
    EXPECT_TRUE(readAll(storeFile()).endsWith("another\t1\n"));
}

TEST_F(FittingStoreTest, AFolderThatCannotBeMadeIsAFailedSaveNotACrash)
{
    // A plain file stands where the store needs a folder, so the path cannot be created.
    writeAll(path("file"), "not a folder");
    FittingStore store(path("file/lucebox/fitting-test"), fingerprint("f1"));
    store.add("size/X", "9");
    EXPECT_FALSE(store.save());
}

// The command line keeps the faces it fitted, draws the same dots from the kept results, and
// takes kept results only from a store of the same fonts and code.
TEST_F(FittingStoreTest, TheCommandLineDrawsFromWhatAnEarlierCommandFitted)
{
    const QString settings = useSettings("[LANGUAGE]\nLANGUAGE_COUNT=1\nLANGUAGE_INDEX=0\nLANGUAGE_NAME1=Test\n");
    writeTextProject(path("p.zt4"), {"Hello, 8 dots"});
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", path("cache").toLocal8Bit());
    // The dots as drawn (code.bin would also carry the time of the export).
    auto renderedDots = [&] {
        // With the old picture gone, a run that writes nothing gives a null image instead of the
        // previous run's dots.
        QFile::remove(path("dots.png"));
        const CliResult r = runCli({"--settings", settings, "render", path("p.zt4"), "--out", path("dots.png")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QImage(path("dots.png"));
    };
    const QString store = path("cache/lucebox/fitting-cli");

    const QImage fitted = renderedDots();
    ASSERT_FALSE(fitted.isNull());
    const QByteArray kept = readAll(store);
    ASSERT_TRUE(kept.contains("\nsize/DejaVu Sans/400/0/16/96\t")) << kept.toStdString();
    EXPECT_EQ(renderedDots(), fitted);
    EXPECT_EQ(readAll(store), kept) << "nothing new was fitted, nothing is written";

    // A store that says the face takes 10 pixels (7.5 points at 96 dpi) is believed...
    QByteArray planted;
    // The text ends in a line break, so split() yields an empty last piece; skipping it avoids an
    // extra blank line. Header and fingerprint are copied unchanged, which keeps the planted entry
    // acceptable.
    for (const QByteArray& line : kept.split('\n'))
        if (!line.isEmpty())
            planted +=
                (line.startsWith("size/DejaVu Sans/400/0/16/96\t") ? "size/DejaVu Sans/400/0/16/96\t7.5" : line) + '\n';
    writeAll(store, planted);
    EXPECT_NE(renderedDots(), fitted);
    // ...unless it was made with other fonts or other code.
    QList<QByteArray> lines = planted.split('\n');
    lines[1] = QByteArray(lines[1].size(), '0');
    writeAll(store, lines.join('\n'));
    EXPECT_EQ(renderedDots(), fitted);

    // qgetenv() gives a null array for a variable that is not set, which is different from one set
    // to nothing.
    if (oldCache.isNull()) qunsetenv("XDG_CACHE_HOME");
    else qputenv("XDG_CACHE_HOME", oldCache);
}

}  // namespace
