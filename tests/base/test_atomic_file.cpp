/*
 * Runs batches of file writes and removals on real files in a temporary folder and checks what is
 * left on disk. A test fills a vector of FileWrite, hands it whole to writeFilesAtomically, then
 * reads written and fault from the same elements, so a request and its result are matched by
 * index. A refused request must not stop the others. Folder listings afterwards show whether
 * temporary files, whose names begin with a dot, were left behind.
 */
#include "core/base/AtomicFile.h"
#include "tests/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <vector>

#include <sys/stat.h>
#include <utime.h>

namespace {

// The other fields keep their defaults; a removal is made by setting remove on the result.
FileWrite writeOf(const QString& path, const QByteArray& data)
{
    FileWrite w;
    w.path = path;
    w.data = data;
    return w;
}

class AtomicFileTest : public TempDirTest {
protected:
    // Makes a file look as if it was last written an hour ago.
    void age(const QString& file)
    {
        const time_t anHourAgo = QDateTime::currentSecsSinceEpoch() - 3600;
        const struct utimbuf times {
            anHourAgo, anHourAgo
        };
        // utime sets the access and modification times together, in whole seconds. ASSERT_EQ
        // returns from the function it stands in, so this helper has to return void.
        ASSERT_EQ(::utime(QFile::encodeName(file).constData(), &times), 0);
    }
};

TEST_F(AtomicFileTest, ABatchWritesEveryFileItCanAndLeavesTheOthersAsTheyWere)
{
    QDir().mkpath(path("a"));
    QDir().mkpath(path("b"));
    writeAll(path("a/old"), "old bytes");
    QDir().mkpath(path("a/folder"));  // a folder cannot be replaced by a file
    std::vector<FileWrite> writes = {
        writeOf(path("a/old"), "new bytes"), writeOf(path("a/new"), "fresh"),       writeOf(path("b/other"), ""),
        writeOf(path("missing/x"), "lost"),  writeOf(path("a/folder"), "not here"),
    };
    // The last two requests must fail for reasons of their own: the folder "missing" does not
    // exist (ENOENT), and a/folder is a directory in the way (EISDIR).
    writeFilesAtomically(writes);

    EXPECT_TRUE(writes[0].written);
    EXPECT_EQ(readAll(path("a/old")), "new bytes");
    EXPECT_TRUE(writes[1].written);
    EXPECT_EQ(readAll(path("a/new")), "fresh");
    // Empty data is still a write: the file must appear.
    EXPECT_TRUE(writes[2].written);
    EXPECT_TRUE(QFileInfo::exists(path("b/other")));
    EXPECT_FALSE(writes[3].written);
    EXPECT_EQ(writes[3].fault.kind, FileFault::System);
    EXPECT_EQ(writes[3].fault.error, ENOENT);
    EXPECT_FALSE(writes[4].written);
    EXPECT_EQ(writes[4].fault.error, EISDIR);
    EXPECT_TRUE(QFileInfo(path("a/folder")).isDir());
    // Nothing of the batch is left behind as a temporary file.
    EXPECT_EQ(QDir(path("a")).entryList(QDir::Hidden | QDir::Files).size(), 2);
    // The Files filter leaves a/folder out, so a counts old and new, and b counts other. Without
    // Hidden, a leftover whose name begins with a dot would go unseen.
    EXPECT_EQ(QDir(path("b")).entryList(QDir::Hidden | QDir::Files).size(), 1);
}

TEST_F(AtomicFileTest, ABatchOfManyFilesGivesEachItsOwnBytesAndItsOwnFault)
{
    // A hundred files in one folder with refused ones among them: every file ends with exactly
    // its own bytes, only the refused ones fail, and no temporary file is left.
    QDir().mkpath(path("many"));
    std::vector<FileWrite> writes;
    for (int i = 0; i < 100; ++i) {
        const QString name = path(QStringLiteral("many/%1").arg(i));
        // Takes 3, 10, 17 and so on up to 94: 14 folders among 86 files.
        if (i % 7 == 3) QDir().mkpath(name);  // a folder in the way
        // The bytes differ for every index (11 gives 341), so contents swapped between two files
        // would show.
        writes.push_back(writeOf(name, QByteArray::number(i * 31)));
    }
    writeFilesAtomically(writes);
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        const QString name = path(QStringLiteral("many/%1").arg(i));
        if (i % 7 == 3) {
            EXPECT_FALSE(writes[i].written);
            EXPECT_EQ(writes[i].fault.error, EISDIR);
            EXPECT_TRUE(QFileInfo(name).isDir());
        } else {
            EXPECT_TRUE(writes[i].written);
            EXPECT_EQ(readAll(name), QByteArray::number(i * 31));
        }
    }
    EXPECT_TRUE(QDir(path("many")).entryList({QStringLiteral(".*")}, QDir::Hidden | QDir::Files).isEmpty());
}

TEST_F(AtomicFileTest, ABatchRemovesFilesAndLinksButNotWhatTheLinksPointTo)
{
    writeAll(path("rec"), "old");
    writeAll(path("elsewhere"), "someone else's");
    ASSERT_TRUE(QFile::link(path("elsewhere"), path("link")));
    QDir().mkpath(path("folder"));
    auto removal = [&](const char* name) {
        FileWrite w = writeOf(path(name), "");
        w.remove = true;
        return w;
    };
    std::vector<FileWrite> writes = {removal("rec"), removal("link"), removal("missing"), removal("folder"),
                                     writeOf(path("new"), "fresh")};
    writeFilesAtomically(writes, LinkRule::Replace);
    EXPECT_TRUE(writes[0].written);
    EXPECT_FALSE(QFileInfo::exists(path("rec")));
    EXPECT_TRUE(writes[1].written);
    // isSymLink looks at the entry itself, where exists would follow the link to its target.
    EXPECT_FALSE(QFileInfo(path("link")).isSymLink());
    EXPECT_EQ(readAll(path("elsewhere")), "someone else's");
    EXPECT_TRUE(writes[2].written) << "a file already missing is removed";
    // A folder is refused even for removal, and the write queued after it must still be done.
    EXPECT_FALSE(writes[3].written);
    EXPECT_EQ(writes[3].fault.kind, FileFault::System);
    EXPECT_TRUE(QFileInfo(path("folder")).isDir());
    EXPECT_TRUE(writes[4].written);
    EXPECT_EQ(readAll(path("new")), "fresh");
}

TEST_F(AtomicFileTest, NewFilesHaveTheUsualPermissionsAndTheMaskIsLeftAsItWas)
{
    // Files written alone and in a batch (several at once) get 0666 less the mask, and the mask
    // is as it was.
    const mode_t before = ::umask(027);
    writeFileAtomically(path("alone"), "a");
    std::vector<FileWrite> writes;
    for (int i = 0; i < 8; ++i) writes.push_back(writeOf(path(QStringLiteral("batch%1").arg(i)), "b"));
    writeFilesAtomically(writes);
    // The mask can only be read by setting it, so this one call restores the old mask and returns
    // the one the writes left. It comes before the assertions, so a failing one cannot leave 027
    // in force for later tests.
    const mode_t during = ::umask(before);
    EXPECT_EQ(during, mode_t(027));
    for (const QString& name : {QStringLiteral("alone"), QStringLiteral("batch0"), QStringLiteral("batch7")}) {
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(path(name)).constData(), &st), 0);
        // 0666 less 027 is 0640; masking with 07777 drops the file type bits from st_mode.
        EXPECT_EQ(st.st_mode & 07777, mode_t(0640)) << name.toStdString();
    }
}

TEST_F(AtomicFileTest, ABatchRemovesOnlyTheStaleTemporariesOfItsOwnFiles)
{
    // old asks for the file to be aged by an hour, and removed is what the batch is expected to do
    // with it.
    struct Left {
        const char* name;
        bool old;
        bool removed;
    };
    const Left left[] = {
        {".rec.Ab3dE9", true, true},     // a killed write to a file of the batch
        {".rec.Xy7pQ2", false, false},   // a write to it that may still be running
        {".other.Ab3dE9", true, false},  // another file's
        {".rec.Ab3dE", true, false},     // not one of our names
        {".rec.Ab3dE9x", true, false},
    };
    for (const Left& l : left) {
        writeAll(path(l.name), "partial");
        // Aging has to follow the write, which would set the modification time to now again.
        if (l.old) age(path(l.name));
    }
    std::vector<FileWrite> writes = {writeOf(path("rec"), "whole")};
    writeFilesAtomically(writes);
    EXPECT_TRUE(writes[0].written);
    for (const Left& l : left) {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(QFileInfo::exists(path(l.name)), !l.removed);
    }
}

TEST_F(AtomicFileTest, ABatchThatMayNotFollowLinksReplacesTheLinkAndSparesItsTarget)
{
    writeAll(path("elsewhere"), "someone else's");
    ASSERT_TRUE(QFile::link(path("elsewhere"), path("rec")));
    std::vector<FileWrite> writes = {writeOf(path("rec"), "ours")};
    writeFilesAtomically(writes, LinkRule::Replace);
    EXPECT_TRUE(writes[0].written);
    EXPECT_FALSE(QFileInfo(path("rec")).isSymLink());
    // Reading rec would give the same bytes had the link been followed; the link check above and
    // the target's contents below tell the two apart.
    EXPECT_EQ(readAll(path("rec")), "ours");
    EXPECT_EQ(readAll(path("elsewhere")), "someone else's");
}

}  // namespace
