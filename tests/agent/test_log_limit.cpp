#include "agent/LogLimit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace {

TEST(LogLimit, AFloodIsCutToItsBurstAndWhatIsLeftOutIsCounted)
{
    QStringList written;
    LogLimit limit([&](const QString& line) { written << line; });
    // A line is worded only when it is written: the lines left out cost no wording.
    int worded = 0;
    for (int i = 0; i < 5000; ++i)
        limit.line([&worded, i] {
            ++worded;
            return QStringLiteral("line %1").arg(i);
        });
    EXPECT_EQ(worded, written.size());
    // The burst, nothing more (the rate adds a line or two while the loop runs).
    ASSERT_GE(written.size(), LogLimit::kBurst);
    EXPECT_LE(written.size(), LogLimit::kBurst + 3);
    EXPECT_EQ(written.first(), "line 0");
    const int before = int(written.size());
    // A quiet second later the count is said, once, with every line left out in it.
    QElapsedTimer waited;
    waited.start();
    while (written.size() == before && waited.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    ASSERT_EQ(written.size(), before + 1);
    const int leftOut = written.last().section(u'(', 1).section(u' ', 0, 0).toInt();
    EXPECT_EQ(leftOut, 5000 - before) << written.last().toStdString();
    // Then lines flow again.
    limit.line(QStringLiteral("after"));
    EXPECT_EQ(written.last(), "after");
}

}  // namespace
