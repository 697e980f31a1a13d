#pragma once
// Wall-clock times of a time zone turned into moments, with daylight saving handled as a
// schedule needs it: a time in the hour that does not exist (the clocks jump forward) is the
// moment the hour after it begins; a time in the hour that repeats (the clocks go back) is its
// first occurrence, so a window there runs once.
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

// The moment (UTC) of date and time on the zone's wall clock, by the rules above.
QDateTime momentOf(QDate date, QTime time, const QTimeZone& zone);
