// The order of a sign's contents that every agent and the fleet view apply: a table of pairs, each
// decided one way whatever the order they are given in.
#include "core/fleet/ContentOrder.h"
#include "tests/TestSupport.h"

namespace {

// The moment is a fixed one plus some milliseconds, so cases differ only in what they name. An
// empty group means the sign's own topic.
ContentSource source(ContentSource::Kind kind, const char* group, qint64 ms)
{
    ContentSource s;
    s.kind = kind;
    s.group = QString::fromLatin1(group);
    s.moment = QDateTime(QDate(2026, 12, 15), QTime(18, 0), Qt::UTC).addMSecs(ms);
    return s;
}

TEST(ContentOrder, OneAnswerForEveryPairWhateverTheOrder)
{
    using K = ContentSource;
    // The later moment decides first, then the own topic before a group, then the group's name,
    // and for the same owner the kind. An own image therefore beats a group's schedule of the same
    // moment, and "Zoo" comes before "all" because Z has the lower code point.
    const struct {
        const char* name;
        ContentSource winner, loser;
    } cases[] = {
        {"later wins over earlier", source(K::Image, "half", 1), source(K::Image, "", 0)},
        {"a millisecond later wins", source(K::Image, "zzz", 1), source(K::Schedule, "aaa", 0)},
        {"same moment: own topic over a group", source(K::Image, "", 0), source(K::Image, "all", 0)},
        {"same moment: the group first by name", source(K::Image, "all", 0), source(K::Image, "half", 0)},
        {"names in Unicode order, case counts", source(K::Image, "Zoo", 0), source(K::Image, "all", 0)},
        {"same owner and moment: schedule over text", source(K::Schedule, "", 0), source(K::Text, "", 0)},
        {"same owner and moment: text over image", source(K::Text, "g", 0), source(K::Image, "g", 0)},
        {"own image over a group's schedule", source(K::Image, "", 0), source(K::Schedule, "all", 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(winsOver(c.winner, c.loser));
        EXPECT_FALSE(winsOver(c.loser, c.winner));
        // The result is an index into the list as given, so swapping the pair must move it from 0
        // to 1.
        EXPECT_EQ(winnerOf({c.winner, c.loser}), 0);
        EXPECT_EQ(winnerOf({c.loser, c.winner}), 1);
    }
    // With no contents there is no winner, which is said by -1.
    EXPECT_EQ(winnerOf({}), -1);
    // Three equal in time: the own topic, then "a" before "b", in any order given.
    const QList<ContentSource> three = {source(K::Image, "b", 0), source(K::Image, "", 0), source(K::Image, "a", 0)};
    EXPECT_EQ(winnerOf(three), 1);
    // Without the own topic "a" wins; it is at index 1 of this shorter list, though at 2 of the
    // full one.
    EXPECT_EQ(winnerOf({three[0], three[2]}), 1);
}

TEST(ContentOrder, AMomentFarAheadCountsAsItsArrival)
{
    const QDateTime arrived(QDate(2026, 12, 15), QTime(18, 0), Qt::UTC);
    // The limit itself is still allowed: a moment exactly the allowance ahead is kept, and one
    // millisecond more counts as the arrival. A moment in the past is kept as it is.
    const struct {
        QDateTime published;
        QDateTime counts;
        bool bounded;
    } cases[] = {
        {arrived.addSecs(-3600), arrived.addSecs(-3600), false},
        {arrived.addMSecs(kClockAllowanceMs), arrived.addMSecs(kClockAllowanceMs), false},  // a clock a minute ahead
        {arrived.addMSecs(kClockAllowanceMs + 1), arrived, true},
        {QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC), arrived, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.published.toString(Qt::ISODateWithMs).toStdString());
        // Starts as the opposite of what is expected, so the function must set it in both cases
        // and not only when it bounds.
        bool bounded = !c.bounded;
        EXPECT_EQ(effectiveMoment(c.published, arrived, &bounded), c.counts);
        EXPECT_EQ(bounded, c.bounded);
    }
}

}  // namespace
