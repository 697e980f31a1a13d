#pragma once
// A schedule over time: which entry holds at a moment, when what holds changes next, and the
// faults a check finds (gaps without a default, overlaps of equal priority, missing files).
// Moments are UTC; windows are worked out on the schedule zone's wall clock (LocalTime.h).
#include "core/schedule/Schedule.h"

#include <QDateTime>
#include <QList>
#include <QLocale>

// The entry that holds at moment: an urgent one (the latest begun), else the highest priority
// among those whose window holds (the first listed of equals), else the default; -1 for none.
int entryAt(const Schedule& schedule, const QDateTime& moment);

struct ScheduleChange {
    QDateTime moment;  // UTC
    int entry;         // what holds from then (-1: nothing)
};

// The next changes of what holds after moment, within days.
QList<ScheduleChange> changesAfter(const Schedule& schedule, const QDateTime& moment, int count, int days = 8);

// The faults of a schedule that parsed: files that are missing, and, over the week from moment
// and every range of dates, times when nothing holds and entries of equal priority that overlap.
// The times in them name the day as locale does (the language's LOCALE).
QList<ScheduleFault> checkSchedule(const Schedule& schedule, const QDateTime& moment,
                                   const QLocale& locale = QLocale::c());

// A moment on the schedule's wall clock as people read it ("Sun 2026-03-29 03:00 CEST"; the day
// named as locale does).
QString wallClockText(const Schedule& schedule, const QDateTime& moment, const QLocale& locale = QLocale::c());
