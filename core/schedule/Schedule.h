#pragma once
// A schedule of what a sign shows by the time of day: entries, each with a project (a .zt4 file)
// or an image (a code.bin file), the weekdays and time window it holds (one that crosses
// midnight belongs to the day it starts), an optional range of dates, and a priority. An urgent
// entry holds from its start for its minutes above every other; a default entry holds whenever
// nothing else does. Times are the wall clock of the schedule's zone (the system's without one).
//
// The file is JSON:
//   { "zone": "Europe/Berlin",
//     "entries": [
//       { "name": "morning", "project": "open.zt4", "days": ["mon", "tue"], "from": "07:00",
//         "to": "12:00", "priority": 1 },
//       { "name": "holidays", "project": "holiday.zt4", "dates": ["2026-12-24", "2026-12-26"] },
//       { "name": "alarm", "image": "alarm.bin", "urgent": "2026-12-15T14:00", "minutes": 10 },
//       { "name": "rest", "project": "welcome.zt4", "default": true } ] }
#include "core/settings/Catalogue.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>
#include <QTimeZone>

#include <optional>

struct ScheduleEntry {
    QString name;          // as written, or "entry N"
    QString content;       // the project or image file, absolute
    bool isImage = false;  // content is a code.bin, not a .zt4
    int days = 0x7F;       // bit 0 Monday ... bit 6 Sunday
    QTime from{0, 0};      // the window on the wall clock; to <= from crosses midnight
    QTime to{0, 0};
    bool wholeDay = true;                      // no window given: the whole day
    std::optional<QDate> firstDate, lastDate;  // the days it may start on
    int priority = 0;
    bool isDefault = false;
    QDateTime urgentStart;  // an urgent entry: when it begins (UTC), and for how long
    int urgentMinutes = 0;

    bool isUrgent() const { return urgentStart.isValid(); }
};

struct Schedule {
    QTimeZone zone = QTimeZone::systemTimeZone();
    QList<ScheduleEntry> entries;
};

// A fault of a schedule, with the entry it concerns (-1: the whole schedule), in a front end's
// words (a catalogue key and its values).
struct ScheduleFault {
    int entry = -1;
    UserMessage message;
};

// Reads the JSON of a schedule file; project and image paths are taken relative to folder (kept
// as written when folder is empty: names of images that travel with the schedule).
// Every fault found is listed; the schedule is usable only when there is none.
Schedule parseSchedule(const QByteArray& json, const QString& folder, QList<ScheduleFault>& faults);

// Reads a schedule file (refused over its size limit); json, when given, receives its bytes.
Schedule readScheduleFile(const QString& path, QList<ScheduleFault>& faults, QByteArray* json = nullptr);

// A time the user gives (--at): ISO 8601, with an offset or Z, or else on the schedule's wall clock.
std::optional<QDateTime> parseScheduleMoment(const QString& text, const QTimeZone& zone);
