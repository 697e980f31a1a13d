/*
 * Turns the JSON of a schedule into entries for the timeline, gathering faults as it goes rather
 * than stopping at the first faulty entry. Control runs from the bounded file read into
 * parseSchedule, which settles the time zone before it reads the entries, because an urgent moment
 * without an offset is read on that zone's clock. Faults carry the entry's index in the file, so
 * the caller has to look at the fault list before it uses the result.
 */
#include "core/schedule/Schedule.h"

#include "core/base/BoundedRead.h"
#include "core/settings/FileMessages.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Handed to readBoundedFile as the most it may read: 1 MiB (1,048,576 bytes). A file it refuses
// becomes a fault and an empty schedule.
constexpr qint64 kLargestScheduleFile = 1024 * 1024;

// The position of a name is its bit in ScheduleEntry::days, the same numbering windowOn gets from
// dayOfWeek() - 1; reordering the names would shift the days of every schedule.
const char* const kDayNames[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

// "HH:MM" (or "24:00" for the end of the day); nothing when malformed.
std::optional<QTime> parseClock(const QString& text, bool* endOfDay)
{
    *endOfDay = text == QLatin1String("24:00");
    // Midnight is never later than the start, so windowOn ends the window on the next day: "18:00"
    // to "24:00" lasts six hours. The flag lets the caller refuse 24:00 as a start.
    if (*endOfDay) return QTime(0, 0);
    const QTime t = QTime::fromString(text, QStringLiteral("HH:mm"));
    if (!t.isValid()) return std::nullopt;
    return t;
}

// Builds the day mask: ["mon", "wed"] sets bits 0 and 2 and gives 5; a day named twice sets its
// bit once. On a fault, why is filled and the mask is 0.
int parseDays(const QJsonValue& value, std::optional<UserMessage>& why)
{
    // A missing "days" means the whole week. Unlike the day names, "all" is matched in lower case
    // only.
    if (value.isUndefined() || value == QLatin1String("all")) return 0x7F;
    if (!value.isArray()) {
        why = UserMessage(MessageKey::ScheduleBadDays);
        return 0;
    }
    int days = 0;
    for (const QJsonValue& day : value.toArray()) {
        int bit = -1;
        for (int i = 0; i < 7; ++i)
            if (day.toString().compare(QLatin1String(kDayNames[i]), Qt::CaseInsensitive) == 0) bit = i;
        if (bit < 0) {
            why = UserMessage(MessageKey::ScheduleNotADay, {day.toString()});
            return 0;
        }
        days |= 1 << bit;
    }
    if (days == 0) why = UserMessage(MessageKey::ScheduleNoDay);
    return days;
}

}  // namespace

std::optional<QDateTime> parseScheduleMoment(const QString& text, const QTimeZone& zone)
{
    // Text with an offset or Z fixes the moment by itself. Without one, 14:00 in December for
    // Europe/Berlin becomes 13:00 UTC.
    QDateTime moment = QDateTime::fromString(text, Qt::ISODate);
    if (!moment.isValid()) return std::nullopt;
    // Without an offset the time is the schedule's wall clock.
    if (moment.timeSpec() == Qt::LocalTime) moment = QDateTime(moment.date(), moment.time(), zone);
    return moment.toUTC();
}

Schedule parseSchedule(const QByteArray& json, const QString& folder, QList<ScheduleFault>& faults)
{
    Schedule schedule;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (!document.isObject()) {
        faults.append(
            {-1, error.error != QJsonParseError::NoError
                     ? UserMessage(MessageKey::ScheduleNotJson, {error.errorString(), QString::number(error.offset)})
                     : UserMessage(MessageKey::ScheduleNotObject)});
        return schedule;
    }
    const QJsonObject root = document.object();
    if (root.contains(QLatin1String("zone"))) {
        const QTimeZone zone(root.value(QLatin1String("zone")).toString().toUtf8());
        if (!zone.isValid())
            faults.append(
                {-1, UserMessage(MessageKey::ScheduleBadZone, {root.value(QLatin1String("zone")).toString()})});
        else schedule.zone = zone;
    }
    const QJsonArray entries = root.value(QLatin1String("entries")).toArray();
    if (entries.isEmpty()) faults.append({-1, UserMessage(MessageKey::ScheduleNoEntries)});
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const int index = int(i);
        const QJsonObject o = entries[i].toObject();
        ScheduleEntry e;
        e.name = o.value(QLatin1String("name")).toString(QStringLiteral("entry %1").arg(index + 1));
        const auto fault = [&](MessageKey key) { faults.append({index, UserMessage(key)}); };
        const QString project = o.value(QLatin1String("project")).toString();
        const QString image = o.value(QLatin1String("image")).toString();
        // Equal emptiness means that both or neither was given. With both, the image is the one
        // kept, beside the fault.
        if (project.isEmpty() == image.isEmpty()) fault(MessageKey::ScheduleProjectOrImage);
        e.isImage = !image.isEmpty();
        const QString file = e.isImage ? image : project;
        // absoluteFilePath leaves a path that is already absolute as it is.
        if (!file.isEmpty()) e.content = folder.isEmpty() ? file : QDir(folder).absoluteFilePath(file);
        e.isDefault = o.value(QLatin1String("default")).toBool(false);
        e.priority = o.value(QLatin1String("priority")).toInt(0);

        if (o.contains(QLatin1String("urgent"))) {
            const std::optional<QDateTime> start =
                parseScheduleMoment(o.value(QLatin1String("urgent")).toString(), schedule.zone);
            e.urgentMinutes = o.value(QLatin1String("minutes")).toInt(0);
            if (!start) fault(MessageKey::ScheduleBadUrgent);
            else e.urgentStart = *start;
            if (e.urgentMinutes <= 0) fault(MessageKey::ScheduleUrgentMinutes);
        }
        std::optional<UserMessage> why;
        e.days = parseDays(o.value(QLatin1String("days")), why);
        if (why) faults.append({index, *why});
        const bool hasFrom = o.contains(QLatin1String("from")), hasTo = o.contains(QLatin1String("to"));
        if (hasFrom != hasTo) fault(MessageKey::ScheduleWindowHalf);
        if (hasFrom && hasTo) {
            bool fromEnd = false, toEnd = false;
            const std::optional<QTime> from = parseClock(o.value(QLatin1String("from")).toString(), &fromEnd);
            const std::optional<QTime> to = parseClock(o.value(QLatin1String("to")).toString(), &toEnd);
            if (!from || !to || fromEnd) {
                fault(MessageKey::ScheduleBadTimes);
            } else {
                e.from = *from;
                e.to = *to;
                e.wholeDay = false;
            }
        }
        if (o.contains(QLatin1String("dates"))) {
            const QJsonArray dates = o.value(QLatin1String("dates")).toArray();
            // at() past the end gives an undefined value, which reads as an invalid date, so an
            // empty list is caught by the test below. A single day serves as both first and last.
            const QDate first = QDate::fromString(dates.at(0).toString(), Qt::ISODate);
            const QDate last = QDate::fromString(dates.at(dates.size() > 1 ? 1 : 0).toString(), Qt::ISODate);
            if (dates.isEmpty() || dates.size() > 2 || !first.isValid() || !last.isValid() || last < first)
                fault(MessageKey::ScheduleBadDates);
            else {
                e.firstDate = first;
                e.lastDate = last;
            }
        }
        if (e.isDefault && (e.isUrgent() || hasFrom || o.contains(QLatin1String("dates"))))
            fault(MessageKey::ScheduleDefaultPlain);
        // Appended even when faulty, so that the indexes in faults match the positions in entries.
        schedule.entries.append(e);
    }
    int defaults = 0;
    for (const ScheduleEntry& e : schedule.entries) defaults += e.isDefault;
    if (defaults > 1) faults.append({-1, UserMessage(MessageKey::ScheduleTwoDefaults)});
    return schedule;
}

Schedule readScheduleFile(const QString& path, QList<ScheduleFault>& faults, QByteArray* json)
{
    QByteArray bytes;
    FileFault fault;
    if (!readBoundedFile(path, kLargestScheduleFile, bytes, &fault)) {
        faults.append({-1, fileMessage(MessageKey::FileNotRead, {path}, fault)});
        return Schedule();
    }
    // Handed over before parsing, so the caller has the bytes even when the schedule has faults;
    // after a failed read json is left untouched.
    if (json) *json = bytes;
    return parseSchedule(bytes, QFileInfo(path).absolutePath(), faults);
}
