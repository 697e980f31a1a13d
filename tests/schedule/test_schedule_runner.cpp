// The one runner the agent and schedule run share: when a sign is owed something (the entry in
// force changing, a try again after a failure, its daily clock), against a clock the test moves.
#include "core/schedule/ScheduleRunner.h"
#include "tests/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {

Schedule dayAndEvening()
{
    QList<ScheduleFault> faults;
    const Schedule s = parseSchedule(R"({"zone": "UTC", "entries": [
        {"name": "day", "image": "day.bin", "from": "08:00", "to": "18:00"},
        {"name": "evening", "image": "evening.bin", "default": true}]})",
                                     QString(), faults);
    EXPECT_TRUE(faults.isEmpty());
    return s;
}

TEST(ScheduleRunner, TheNextDueIsTheNextChangeATryAgainOrTheClock)
{
    QDateTime now(QDate(2026, 12, 15), QTime(17, 0), Qt::UTC);
    ScheduleRunner runner([&now] { return now; });
    EXPECT_FALSE(runner.nextDue().isValid()) << "nothing is owed without a schedule or a clock set";
    EXPECT_TRUE(runner.clockDue());
    EXPECT_EQ(runner.entryNow(), -1);

    runner.setSchedule(dayAndEvening());
    EXPECT_EQ(runner.entryNow(), 0);
    EXPECT_EQ(runner.nextDue(), QDateTime(QDate(2026, 12, 15), QTime(18, 0), Qt::UTC));

    // Failures are tried again after 2 s, 4 s, 8 s ... and never later than 5 minutes.
    const qint64 waits[] = {2000, 4000, 8000, 16000, 32000, 64000, 128000, 256000, 300000, 300000};
    for (const qint64 wait : waits) {
        runner.served(false, false);
        EXPECT_TRUE(runner.waiting());
        EXPECT_EQ(now.msecsTo(runner.nextDue()),
                  std::min<qint64>(wait, now.msecsTo(QDateTime(QDate(2026, 12, 15), QTime(18, 0), Qt::UTC))));
    }
    // A success ends the back-off and, with the clock set, owes the clock a day later.
    runner.served(true, true);
    EXPECT_FALSE(runner.waiting());
    EXPECT_FALSE(runner.clockDue());
    runner.served(false, false);
    EXPECT_EQ(now.msecsTo(runner.nextDue()), 2000) << "the back-off starts again after a success";
    runner.served(true, false);
    now = now.addSecs(2 * 3600);  // 19:00, evening holds
    runner.setSchedule(dayAndEvening());
    EXPECT_EQ(runner.entryNow(), 1);
    EXPECT_EQ(runner.nextDue(), QDateTime(QDate(2026, 12, 16), QTime(8, 0), Qt::UTC));
    now = now.addDays(1);
    EXPECT_TRUE(runner.clockDue());
}

TEST(ScheduleRunner, APortThatComesBackIsServedAtOnceClockIncluded)
{
    QDateTime now(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);
    ScheduleRunner runner([&now] { return now; });
    runner.served(true, true);
    int dues = 0;
    QObject::connect(&runner, &ScheduleRunner::due, [&] { ++dues; });
    runner.portBack();
    EXPECT_EQ(dues, 0) << "a sign that is not failing is owed nothing new";
    runner.served(false, false);
    runner.served(false, false);
    EXPECT_TRUE(runner.waiting());
    runner.portBack();
    EXPECT_EQ(dues, 1);
    EXPECT_FALSE(runner.waiting());
    EXPECT_TRUE(runner.clockDue()) << "a sign that was away may have lost its clock";
    runner.served(false, false);
    EXPECT_EQ(now.msecsTo(runner.nextDue()), 2000) << "the back-off starts again";
}

TEST(ScheduleRunner, DueComesAtTheChangeWithTheNewEntryInForce)
{
    // The clock runs from 17:59:59.7 on: the change to the evening is 300 ms away.
    const qint64 offset =
        QDateTime::currentDateTimeUtc().msecsTo(QDateTime(QDate(2026, 12, 15), QTime(17, 59, 59, 700), Qt::UTC));
    ScheduleRunner runner([offset] { return QDateTime::currentDateTimeUtc().addMSecs(offset); });
    runner.setSchedule(dayAndEvening());
    ASSERT_EQ(runner.entryNow(), 0);
    int entryAtDue = -2;
    QObject::connect(&runner, &ScheduleRunner::due, [&] { entryAtDue = runner.entryNow(); });
    QElapsedTimer waited;
    waited.start();
    while (entryAtDue == -2 && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    EXPECT_EQ(entryAtDue, 1);
    EXPECT_EQ(runner.nextDue(), QDateTime(QDate(2026, 12, 16), QTime(8, 0), Qt::UTC));
}

}  // namespace
