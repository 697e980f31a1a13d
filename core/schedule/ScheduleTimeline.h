#pragma once
// A schedule over time: which entry holds at a moment, when what holds changes next, and the
// faults a check finds (gaps without a default, overlaps of equal priority, missing files).
// Moments are UTC; windows are worked out on the schedule zone's wall clock (LocalTime.h).
#include "core/schedule/Schedule.h"

#include <QDateTime>
#include <QList>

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
QList<ScheduleFault> checkSchedule(const Schedule& schedule, const QDateTime& moment);

// A moment on the schedule's wall clock as people read it ("Sun 2026-03-29 03:00 CEST").
QString wallClockText(const Schedule& schedule, const QDateTime& moment);
