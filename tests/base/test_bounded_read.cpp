#include "core/base/BoundedRead.h"
#include "tests/TestSupport.h"

#include <QDir>
#include <QFile>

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
        for (qsizetype i = 0; i < contents.size(); ++i) contents[i] = char('a' + i % 26);
        writeAll(path("f"), contents);
        QByteArray data("left over");
        QString why;
        bool tooLarge = true;
        EXPECT_EQ(readBoundedFile(path("f"), limit, QStringLiteral("a test file"), data, &why, &tooLarge), c.read);
        EXPECT_EQ(tooLarge, !c.read);
        if (c.read) {
            EXPECT_EQ(data, contents);
        } else {
            EXPECT_EQ(why, QStringLiteral("it is larger than 100 KiB, the most a test file may be"));
        }
    }
}

TEST_F(BoundedReadTest, WhatIsNotARegularFileIsRefusedAtOnce)
{
    // A FIFO nobody writes to would hold the reader for ever; a device never ends.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    QDir().mkpath(path("folder"));
    const struct {
        QString path;
        const char* why;
    } cases[] = {
        {path("fifo"), "it is not a regular file"},
        {QStringLiteral("/dev/zero"), "it is not a regular file"},
        {path("folder"), "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QByteArray data("left over");
        QString why;
        bool tooLarge = true;
        EXPECT_FALSE(readBoundedFile(c.path, 1024, QStringLiteral("a test file"), data, &why, &tooLarge));
        EXPECT_EQ(why, QLatin1String(c.why));
        EXPECT_FALSE(tooLarge);
        EXPECT_EQ(data, "left over");
    }
}

TEST_F(BoundedReadTest, AMissingFileGivesTheSystemsReason)
{
    QByteArray data;
    QString why;
    bool tooLarge = true;
    EXPECT_FALSE(readBoundedFile(path("none"), 1024, QStringLiteral("a test file"), data, &why, &tooLarge));
    EXPECT_FALSE(tooLarge);
    EXPECT_FALSE(why.isEmpty());
}

}  // namespace
