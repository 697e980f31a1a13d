// What holds when: one schedule read at a table of moments (weekday morning, noon over morning by
// priority, an evening across midnight, a holiday range, an urgent entry before, during and after,
// the daylight-saving days of Europe/Berlin and America/New_York), and the check's faults.
#include "core/schedule/Schedule.h"
#include "core/schedule/ScheduleTimeline.h"
#include "tests/TestSupport.h"

#include <QDir>

namespace {

// Schedules are read against the base class's temporary directory: a relative "project" name such
// as nothere.zt4 means the file of that name in it, which is why the check reports the full path.
class ScheduleTest : public TempDirTest {
protected:
    // A fault fails the test and is printed with its entry's index, but the schedule is still
    // returned, since ADD_FAILURE does not end the test. Tests that expect faults call
    // parseSchedule themselves.
    Schedule read(const QByteArray& json)
    {
        for (const char* file :
             {"open.zt4", "noon.zt4", "evening.zt4", "holiday.zt4", "alarm.bin", "night.zt4", "rest.zt4"})
            writeAll(path(file), "x");
        QList<ScheduleFault> faults;
        const Schedule s = parseSchedule(json, m_dir.path(), faults);
        for (const ScheduleFault& f : faults) ADD_FAILURE() << f.entry << ": " << english(f.message).toStdString();
        return s;
    }
    // A moment ending in Z is UTC; one without is wall-clock time in the schedule's zone. The
    // texts in parentheses match no entry's name, so a mistyped moment or a gap shows up as a
    // failed comparison.
    static QString nameAt(const Schedule& s, const char* moment)
    {
        const std::optional<QDateTime> m = parseScheduleMoment(QString::fromLatin1(moment), s.zone);
        if (!m) return QStringLiteral("(bad moment)");
        const int e = entryAt(s, *m);
        return e < 0 ? QStringLiteral("(none)") : s.entries[e].name;
    }
};

// From 11:30 to 12:00 both morning (1) and noon (2) apply, and the larger number wins. The
// evening's "to" is earlier than its "from", so it ends on the next day. Both clock-change dates
// are Sundays, on which no weekday window runs, so the dated entry and the default decide alone
// there.
const char kBerlin[] = R"({
  "zone": "Europe/Berlin",
  "entries": [
    {"name": "morning", "project": "open.zt4", "days": ["mon","tue","wed","thu","fri"], "from": "07:00", "to": "12:00", "priority": 1},
    {"name": "noon", "project": "noon.zt4", "days": ["mon","tue","wed","thu","fri"], "from": "11:30", "to": "14:00", "priority": 2},
    {"name": "evening", "project": "evening.zt4", "days": ["mon","tue","wed","thu","fri"], "from": "22:00", "to": "06:00", "priority": 1},
    {"name": "holiday", "project": "holiday.zt4", "dates": ["2026-12-24", "2026-12-26"], "priority": 5},
    {"name": "alarm", "image": "alarm.bin", "urgent": "2026-12-15T11:50", "minutes": 10},
    {"name": "spring", "project": "night.zt4", "dates": ["2026-03-29"], "from": "02:30", "to": "03:30", "priority": 3},
    {"name": "autumn", "project": "night.zt4", "dates": ["2026-10-25"], "from": "02:15", "to": "02:45", "priority": 3},
    {"name": "rest", "project": "rest.zt4", "default": true}
  ]})";

TEST_F(ScheduleTest, WhatHoldsAtEachMomentInBerlin)
{
    const Schedule s = read(kBerlin);
    // A window includes its first instant and excludes its last: noon ends at 14:00, and 14:00 is
    // already rest. The alarm covers 11:50 plus 10 minutes, so 12:00 falls back to noon, which is
    // still running. The autumn rows are in UTC because 02:20 names two instants that day; 02:15
    // to 02:45 summer time is 00:15 to 00:45 UTC.
    const struct {
        const char* moment;
        const char* holds;
    } cases[] = {
        {"2026-12-15T06:59", "rest"},  // Tuesday before the morning
        {"2026-12-15T08:00", "morning"},
        {"2026-12-15T11:45", "noon"},   // the higher priority of two
        {"2026-12-15T11:50", "alarm"},  // urgent, over everything
        {"2026-12-15T11:59:59", "alarm"},
        {"2026-12-15T12:00", "noon"},  // the alarm has expired: back to what holds
        {"2026-12-15T14:00", "rest"},
        {"2026-12-15T23:30", "evening"},
        {"2026-12-16T05:59", "evening"},  // across midnight
        {"2026-12-16T06:00", "rest"},
        {"2026-12-19T01:00", "evening"},  // Friday's evening runs into Saturday
        {"2026-12-19T23:00", "rest"},     // Saturday has no evening of its own
        {"2026-12-24T08:00", "holiday"},  // the range over the morning
        {"2026-12-26T23:59", "holiday"},
        {"2026-12-27T00:00", "rest"},
        // Spring: the clocks jump from 02:00 to 03:00. 02:30 does not exist: the window starts
        // when 03:00 begins (01:00 UTC) and ends at 03:30.
        {"2026-03-29T00:59:59Z", "rest"},
        {"2026-03-29T01:00:00Z", "spring"},
        {"2026-03-29T03:29", "spring"},
        {"2026-03-29T03:30", "rest"},
        // Autumn: 02:00 to 03:00 runs twice. The window runs in the first of them only.
        {"2026-10-25T00:20:00Z", "autumn"},  // 02:20 summer time
        {"2026-10-25T00:45:00Z", "rest"},
        {"2026-10-25T01:20:00Z", "rest"},  // 02:20 again, winter time
    };
    for (const auto& c : cases) EXPECT_EQ(nameAt(s, c.moment), c.holds) << c.moment;
}

TEST_F(ScheduleTest, WhatHoldsOnTheDaylightSavingDaysOfNewYork)
{
    // In spring the window from 02:30 to 04:00 shrinks from 90 minutes to 60, 07:00 to 08:00 UTC,
    // because the clocks go from 02:00 straight to 03:00.
    const Schedule s = read(R"({"zone": "America/New_York", "entries": [
        {"name": "spring", "project": "night.zt4", "dates": ["2026-03-08"], "from": "02:30", "to": "04:00"},
        {"name": "autumn", "project": "night.zt4", "dates": ["2026-11-01"], "from": "01:10", "to": "01:50"},
        {"name": "rest", "project": "rest.zt4", "default": true}]})");
    // The rows are in UTC, so the table does not depend on how an ambiguous local time is parsed.
    // A second run of the autumn window would cover 06:10 to 06:50 UTC, and the row at 06:20 would
    // catch it.
    const struct {
        const char* moment;
        const char* holds;
    } cases[] = {
        {"2026-03-08T06:59:59Z", "rest"},    // 01:59:59 EST
        {"2026-03-08T07:00:00Z", "spring"},  // 03:00 EDT: 02:30 never came
        {"2026-03-08T07:59:00Z", "spring"},
        {"2026-03-08T08:00:00Z", "rest"},    // 04:00 EDT
        {"2026-11-01T05:10:00Z", "autumn"},  // 01:10 EDT
        {"2026-11-01T05:50:00Z", "rest"},
        {"2026-11-01T06:20:00Z", "rest"},  // 01:20 EST, the hour again: not a second time
    };
    for (const auto& c : cases) EXPECT_EQ(nameAt(s, c.moment), c.holds) << c.moment;
}

TEST_F(ScheduleTest, TheNextChangesAreListedInOrder)
{
    const Schedule s = read(kBerlin);
    const QList<ScheduleChange> changes = changesAfter(s, *parseScheduleMoment("2026-12-15T11:00", s.zone), 4);
    QStringList seen;
    for (const ScheduleChange& c : changes) seen << wallClockText(s, c.moment) + u' ' + s.entries[c.entry].name;
    // Morning's end at 12:00 adds no line of its own, since noon took over at 11:30. Noon stands
    // twice because the alarm interrupts it and then gives it back.
    EXPECT_EQ(seen, QStringList({"Tue 2026-12-15 11:30 CET noon", "Tue 2026-12-15 11:50 CET alarm",
                                 "Tue 2026-12-15 12:00 CET noon", "Tue 2026-12-15 14:00 CET rest"}));
}

TEST_F(ScheduleTest, AChangeAMomentAwayIsTheNextChange)
{
    // Asked just before a change (a timer that fired a little early), the change is still ahead.
    const Schedule s = read(kBerlin);
    // This is 400 ms before noon's window ends. Rounded to whole seconds it would be 14:00:00
    // itself, and the change could be taken for past.
    const QDateTime justBefore = parseScheduleMoment("2026-12-15T13:59:59.600", s.zone).value();
    const QList<ScheduleChange> changes = changesAfter(s, justBefore, 1);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(wallClockText(s, changes[0].moment), "Tue 2026-12-15 14:00 CET");
}

TEST_F(ScheduleTest, TheCheckNamesEveryFaultWithItsEntry)
{
    writeAll(path("a.zt4"), "x");
    QList<ScheduleFault> faults;
    const Schedule s = parseSchedule(R"({"zone": "Europe/Berlin", "entries": [
        {"name": "day", "project": "a.zt4", "from": "08:00", "to": "20:00", "priority": 1},
        {"name": "shop", "project": "a.zt4", "days": ["sat"], "from": "10:00", "to": "12:00", "priority": 1},
        {"name": "gone", "project": "nothere.zt4", "from": "20:00", "to": "08:00"}]})",
                                     m_dir.path(), faults);
    // A project file that does not exist is no fault of parsing; checkSchedule is what finds it.
    ASSERT_TRUE(faults.isEmpty());
    // The check looks ahead from Monday 2026-12-14, far enough to reach the overlap on Saturday
    // the 19th.
    faults = checkSchedule(s, *parseScheduleMoment("2026-12-14T00:00", s.zone));
    QStringList texts;
    // A negative entry means the fault concerns the schedule as a whole, so it must not be used as
    // an index.
    for (const ScheduleFault& f : faults)
        texts << (f.entry >= 0 ? s.entries[f.entry].name : QStringLiteral("schedule")) + QStringLiteral(": ") +
                     english(f.message);
    const QString all = texts.join(u'\n');
    EXPECT_TRUE(all.contains("gone: " + path("nothere.zt4") + " does not exist")) << all.toStdString();
    EXPECT_TRUE(all.contains("shop: It overlaps \"day\" with the same priority (1) at Sat 2026-12-19 10:00 CET"))
        << all.toStdString();

    // Without the night entry and without a default, the night is a gap.
    faults.clear();
    const Schedule days = parseSchedule(R"({"zone": "Europe/Berlin", "entries": [
        {"name": "day", "project": "a.zt4", "from": "08:00", "to": "20:00"}]})",
                                        m_dir.path(), faults);
    // The gap is counted from the moment given, so it begins on Monday at 00:00 and not at 20:00
    // the evening before.
    faults = checkSchedule(days, *parseScheduleMoment("2026-12-14T00:00", days.zone));
    ASSERT_FALSE(faults.isEmpty());
    EXPECT_TRUE(
        english(faults[0].message).contains("Nothing holds from Mon 2026-12-14 00:00 CET to Mon 2026-12-14 08:00 CET"))
        << english(faults[0].message).toStdString();
}

TEST_F(ScheduleTest, AMalformedScheduleIsRefusedEntryByEntry)
{
    // The entry is the index of the refused one, or -1 when the fault belongs to the whole
    // document, as with a bad zone or two defaults. The fault is a piece of the English message.
    const struct {
        const char* json;
        int entry;
        const char* fault;
    } cases[] = {
        {"[1,2]", -1, "JSON object"},
        {"{\"entries\": [", -1, "not JSON"},
        {R"({"zone": "Mars/Olympus", "entries": [{"project": "a.zt4", "default": true}]})", -1, "not a time zone"},
        {R"({"entries": [{"name": "x"}]})", 0, "either a \"project\" or an \"image\""},
        {R"({"entries": [{"project": "a.zt4", "days": ["mon", "funday"]}]})", 0, "\"funday\" is not a day"},
        {R"({"entries": [{"project": "a.zt4", "from": "25:00", "to": "26:00"}]})", 0, "HH:MM"},
        {R"({"entries": [{"project": "a.zt4", "from": "08:00"}]})", 0, "both \"from\" and \"to\""},
        {R"({"entries": [{"project": "a.zt4", "dates": ["2026-12-26", "2026-12-24"]}]})", 0, "[FIRST, LAST]"},
        {R"({"entries": [{"project": "a.zt4", "urgent": "soon", "minutes": 5}]})", 0, "the moment it begins"},
        {R"({"entries": [{"project": "a.zt4", "urgent": "2026-12-15T14:00"}]})", 0, "\"minutes\""},
        {R"({"entries": [{"project": "a.zt4", "default": true}, {"project": "a.zt4", "default": true}]})", -1,
         "more than one default"},
    };
    for (const auto& c : cases) {
        // A new list for each row, so a fault left from the row before cannot make this one pass.
        QList<ScheduleFault> faults;
        parseSchedule(c.json, m_dir.path(), faults);
        bool found = false;
        // A single fault must match in both entry and text; other faults beside it are allowed.
        for (const ScheduleFault& f : faults)
            found = found || (f.entry == c.entry && english(f.message).contains(c.fault, Qt::CaseInsensitive));
        EXPECT_TRUE(found) << c.json << " -> "
                           << (faults.isEmpty() ? std::string("no fault") : english(faults[0].message).toStdString());
    }
}

}  // namespace
