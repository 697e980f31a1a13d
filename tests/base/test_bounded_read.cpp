/*
 * Checks readBoundedFile on files around its size limit, on things that are not regular files and
 * on a missing path. The result is judged by the return value together with the FileFault it fills
 * in. Where the buffer starts with old contents, a refused read must leave them as they were.
 */
#include "core/base/BoundedRead.h"
#include "tests/TestSupport.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <sys/stat.h>

namespace {

class BoundedReadTest : public TempDirTest {};

TEST_F(BoundedReadTest, AFileIsReadWholeUpToItsLimitAndRefusedPastIt)
{
    const qint64 limit = 100 * 1024;
    struct Case {
        const char* name;
        qint64 size;
        bool read;
    };
    const Case cases[] = {
        {"empty", 0, true}, {"small", 7, true}, {"at the limit", limit, true}, {"one byte over", limit + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray contents(qsizetype(c.size), 'x');
        // The letters repeat every 26 bytes, which does not divide 4096, so a block of that size
        // dropped or read twice would shift the pattern and fail the comparison.
        for (qsizetype i = 0; i < contents.size(); ++i) contents[i] = char('a' + i % 26);
        writeAll(path("f"), contents);
        // Filled beforehand so that a successful read has to replace it, even with nothing for the
        // empty file.
        QByteArray data("left over");
        FileFault why;
        EXPECT_EQ(readBoundedFile(path("f"), limit, data, &why), c.read);
        if (c.read) {
            EXPECT_EQ(data, contents);
            EXPECT_EQ(why.kind, FileFault::None);
        } else {
            EXPECT_EQ(why.kind, FileFault::TooLarge);
            EXPECT_EQ(why.limit, limit);
            EXPECT_EQ(data, "left over");
        }
    }
}

TEST_F(BoundedReadTest, WhatIsNotARegularFileIsRefusedAtOnce)
{
    // A FIFO nobody writes to would hold the reader for ever; a device never ends.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    QDir().mkpath(path("folder"));
    // NotRegular comes with error 0, while a folder is reported as a system fault with EISDIR.
    const struct {
        QString path;
        FileFault::Kind kind;
        int error;
    } cases[] = {
        {path("fifo"), FileFault::NotRegular, 0},
        {QStringLiteral("/dev/zero"), FileFault::NotRegular, 0},
        {path("folder"), FileFault::System, EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QByteArray data("left over");
        FileFault why;
        EXPECT_FALSE(readBoundedFile(c.path, 1024, data, &why));
        EXPECT_EQ(why.kind, c.kind);
        EXPECT_EQ(why.error, c.error);
        EXPECT_EQ(data, "left over");
    }
}

TEST_F(BoundedReadTest, AMissingFileGivesTheSystemsReason)
{
    QByteArray data;
    FileFault why;
    EXPECT_FALSE(readBoundedFile(path("none"), 1024, data, &why));
    EXPECT_EQ(why.kind, FileFault::System);
    EXPECT_EQ(why.error, ENOENT);
}

}  // namespace
