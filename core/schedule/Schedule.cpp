/*
 * Turns the JSON of a schedule into entries plus a list of faults. A file is read up to a size
 * limit, then its bytes go with the file's own folder to the parser, which settles the zone first
 * because urgent moments written without an offset are converted with it. A bad field is reported
 * and keeps its default while reading goes on, so one pass can list several faults. Faults are
 * appended to the caller's list, which is not cleared first.
 */
#include "core/schedule/Schedule.h"

#include "core/base/BoundedRead.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr qint64 kLargestScheduleFile = 1024 * 1024;

// A name's position is its bit in ScheduleEntry::days, so the order must stay Monday first.
const char* const kDayNames[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

// "HH:MM" (or "24:00" for the end of the day); nothing when malformed.
std::optional<QTime> parseClock(const QString& text, bool* endOfDay)
{
    *endOfDay = text == QLatin1String("24:00");
    // QTime has no 24:00, so it becomes 00:00 and the flag keeps the difference. As an end, 00:00
    // is never later than the start: 18:00 to 24:00 is stored as 18:00 to 00:00, a window that
    // runs to midnight.
    if (*endOfDay) return QTime(0, 0);
    const QTime t = QTime::fromString(text, QStringLiteral("HH:mm"));
    if (!t.isValid()) return std::nullopt;
    return t;
}

// Returns the day mask, or 0 with why set. ["mon", "wed"] gives 1 | 4 = 5.
int parseDays(const QJsonValue& value, QString* why)
{
    // Only a missing key counts as undefined; an explicit null is refused below.
    if (value.isUndefined() || value == QLatin1String("all")) return 0x7F;
    if (!value.isArray()) {
        *why = QStringLiteral("\"days\" is \"all\" or a list of mon, tue, wed, thu, fri, sat, sun");
        return 0;
    }
    int days = 0;
    for (const QJsonValue& day : value.toArray()) {
        int bit = -1;
        for (int i = 0; i < 7; ++i)
            if (day.toString().compare(QLatin1String(kDayNames[i]), Qt::CaseInsensitive) == 0) bit = i;
        if (bit < 0) {
            *why = QStringLiteral("\"%1\" is not a day (mon, tue, wed, thu, fri, sat, sun)").arg(day.toString());
            return 0;
        }
        // A day listed twice sets the same bit again and changes nothing.
        days |= 1 << bit;
    }
    if (days == 0) *why = QStringLiteral("\"days\" names no day");
    return days;
}

}  // namespace

// In Europe/Berlin, 2026-12-15T14:00 gives 13:00 UTC, while 2026-12-15T14:00Z stays 14:00 UTC
// whatever the zone.
std::optional<QDateTime> parseScheduleMoment(const QString& text, const QTimeZone& zone)
{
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
    // False both for broken JSON and for valid JSON with another root, such as an array; the parse
    // error tells which message fits.
    if (!document.isObject()) {
        faults.append({-1, error.error != QJsonParseError::NoError
                               ? QStringLiteral("not JSON: %1 at byte %2").arg(error.errorString()).arg(error.offset)
                               : QStringLiteral("a schedule is a JSON object with \"entries\"")});
        return schedule;
    }
    const QJsonObject root = document.object();
    if (root.contains(QLatin1String("zone"))) {
        const QTimeZone zone(root.value(QLatin1String("zone")).toString().toUtf8());
        if (!zone.isValid())
            faults.append({-1, QStringLiteral("\"%1\" is not a time zone (such as Europe/Berlin)")
                                   .arg(root.value(QLatin1String("zone")).toString())});
        else schedule.zone = zone;
    }
    const QJsonArray entries = root.value(QLatin1String("entries")).toArray();
    if (entries.isEmpty()) faults.append({-1, QStringLiteral("the schedule has no \"entries\"")});
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const int index = int(i);
        // An element that is not an object becomes an empty one and is then reported for naming no
        // content.
        const QJsonObject o = entries[i].toObject();
        ScheduleEntry e;
        e.name = o.value(QLatin1String("name")).toString(QStringLiteral("entry %1").arg(index + 1));
        const auto fault = [&](const QString& text) { faults.append({index, text}); };
        const QString project = o.value(QLatin1String("project")).toString();
        const QString image = o.value(QLatin1String("image")).toString();
        // Equal emptiness means both are given or neither is.
        if (project.isEmpty() == image.isEmpty()) fault(QStringLiteral("names either a \"project\" or an \"image\""));
        e.isImage = !image.isEmpty();
        const QString file = e.isImage ? image : project;
        if (!file.isEmpty()) e.content = folder.isEmpty() ? file : QDir(folder).absoluteFilePath(file);
        e.isDefault = o.value(QLatin1String("default")).toBool(false);
        // Anything but a whole number reads as 0, without a fault.
        e.priority = o.value(QLatin1String("priority")).toInt(0);

        if (o.contains(QLatin1String("urgent"))) {
            const std::optional<QDateTime> start =
                parseScheduleMoment(o.value(QLatin1String("urgent")).toString(), schedule.zone);
            e.urgentMinutes = o.value(QLatin1String("minutes")).toInt(0);
            if (!start) fault(QStringLiteral("\"urgent\" is the moment it begins (2026-12-15T14:00)"));
            else e.urgentStart = *start;
            if (e.urgentMinutes <= 0) fault(QStringLiteral("an urgent entry needs \"minutes\", how long it holds"));
        }
        QString why;
        e.days = parseDays(o.value(QLatin1String("days")), &why);
        if (!why.isEmpty()) fault(why);
        const bool hasFrom = o.contains(QLatin1String("from")), hasTo = o.contains(QLatin1String("to"));
        if (hasFrom != hasTo) fault(QStringLiteral("a time window has both \"from\" and \"to\""));
        if (hasFrom && hasTo) {
            bool fromEnd = false, toEnd = false;
            const std::optional<QTime> from = parseClock(o.value(QLatin1String("from")).toString(), &fromEnd);
            const std::optional<QTime> to = parseClock(o.value(QLatin1String("to")).toString(), &toEnd);
            // 24:00 parses to a valid time, so only the flag can refuse it as a start.
            if (!from || !to || fromEnd) {
                fault(QStringLiteral("\"from\" and \"to\" are times of day, HH:MM (\"to\" may be 24:00)"));
            } else {
                e.from = *from;
                e.to = *to;
                // Cleared only once both times are good; a faulty window leaves the entry at the
                // whole day.
                e.wholeDay = false;
            }
        }
        if (o.contains(QLatin1String("dates"))) {
            const QJsonArray dates = o.value(QLatin1String("dates")).toArray();
            // Reading index 0 of an empty list yields an undefined value and so an invalid date; a
            // single day serves as both first and last.
            const QDate first = QDate::fromString(dates.at(0).toString(), Qt::ISODate);
            const QDate last = QDate::fromString(dates.at(dates.size() > 1 ? 1 : 0).toString(), Qt::ISODate);
            if (dates.isEmpty() || dates.size() > 2 || !first.isValid() || !last.isValid() || last < first)
                fault(QStringLiteral("\"dates\" is [FIRST, LAST] (2026-12-24) or [DAY]"));
            else {
                e.firstDate = first;
                e.lastDate = last;
            }
        }
        if (e.isDefault && (e.isUrgent() || hasFrom || o.contains(QLatin1String("dates"))))
            fault(QStringLiteral("the default entry holds whenever nothing else does: no window, dates or urgency"));
        // Faulty entries are kept too, so a fault's entry number is also the index in this list.
        schedule.entries.append(e);
    }
    int defaults = 0;
    for (const ScheduleEntry& e : schedule.entries) defaults += e.isDefault;
    if (defaults > 1) faults.append({-1, QStringLiteral("more than one default entry")});
    return schedule;
}

Schedule readScheduleFile(const QString& path, QList<ScheduleFault>& faults, QByteArray* json)
{
    QByteArray bytes;
    QString why;
    if (!readBoundedFile(path, kLargestScheduleFile, QStringLiteral("a schedule"), bytes, &why)) {
        faults.append({-1, QStringLiteral("%1: %2").arg(path, why)});
        return Schedule();
    }
    // The caller gets the bytes even if parsing then finds faults, but not when the read fails.
    if (json) *json = bytes;
    return parseSchedule(bytes, QFileInfo(path).absolutePath(), faults);
}
