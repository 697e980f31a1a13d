/*
 * Checks readBoundedFile against a regular file, a named pipe and a missing path. Each test looks
 * at the returned flag together with the out-parameters, so success, refusal for size and a system
 * error stay distinguishable. The files and pipes are made under the fixture's temporary
 * directory.
 */
#include "core/base/BoundedRead.h"
#include "tests/TestSupport.h"

#include <QFile>

#include <csignal>
#include <pthread.h>
#include <sys/stat.h>

#include <thread>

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
        // The period of 26 does not divide a power of two (4096 % 26 is 14), so a block dropped or
        // read twice shifts the letters and fails the comparison.
        for (qsizetype i = 0; i < contents.size(); ++i) contents[i] = char('a' + i % 26);
        writeAll(path("f"), contents);
        // Stale values go in, so even the empty file must replace the data and clear tooLarge.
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

TEST_F(BoundedReadTest, APipeIsReadAsFarAsItGoesAndNoFurtherThanTheLimit)
{
    // A pipe says no size: what it brings is read in growing steps, past the first one.
    const qint64 limit = 300 * 1024;
    for (const qint64 size : {qint64(200 * 1024), limit + 50 * 1024}) {
        SCOPED_TRACE(size);
        const QString pipe = path(QStringLiteral("pipe%1").arg(size));
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QByteArray contents(qsizetype(size), 'p');
        // Opening a FIFO for writing waits for a reader, so the writer needs its own thread.
        std::thread writer([&] {
            // The reader stops at the limit: the rest is a write to a closed pipe, an error here.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            // Blocked in this thread only: the write then fails with EPIPE instead of SIGPIPE
            // ending the test program.
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            QFile out(pipe);
            if (out.open(QIODevice::WriteOnly)) out.write(contents);
        });
        QByteArray data;
        bool tooLarge = false;
        const bool read = readBoundedFile(pipe, limit, QStringLiteral("a test file"), data, nullptr, &tooLarge);
        writer.join();
        EXPECT_EQ(read, size <= limit);
        EXPECT_EQ(tooLarge, size > limit);
        if (read) {
            EXPECT_EQ(data, contents);
        }
    }
}

TEST_F(BoundedReadTest, AMissingFileGivesTheSystemsReason)
{
    QByteArray data;
    QString why;
    // Starts true, so the failed open must reset it.
    bool tooLarge = true;
    EXPECT_FALSE(readBoundedFile(path("none"), 1024, QStringLiteral("a test file"), data, &why, &tooLarge));
    EXPECT_FALSE(tooLarge);
    EXPECT_FALSE(why.isEmpty());
}

}  // namespace
