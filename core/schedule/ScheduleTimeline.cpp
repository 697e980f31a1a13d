/*
 * Answers what a schedule shows at a moment by working out windows afresh from the wall clock;
 * nothing is kept between calls. Each entry and day gives at most one window, and the starts and
 * ends of windows and urgent spans are the only moments where the entry in force can change. The
 * search for changes and the check for gaps and overlaps therefore step through those boundaries
 * and ask at each one what holds.
 */
#include "core/schedule/ScheduleTimeline.h"

#include "core/schedule/LocalTime.h"

#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <optional>

namespace {

// Half-open: start belongs to the window and end does not, so of two windows that meet at 12:00
// only the later one holds at noon.
struct Window {
    QDateTime start, end;
};

// The window of entry that starts on day (a date on the schedule's wall clock), if one does.
std::optional<Window> windowOn(const Schedule& schedule, const ScheduleEntry& e, QDate day)
{
    if (e.isDefault || e.isUrgent()) return std::nullopt;
    if (!(e.days & (1 << (day.dayOfWeek() - 1)))) return std::nullopt;
    // The range limits the day a window starts on; one that crosses midnight on the last date
    // still runs to its end. lastDate is read unchecked, so it has to be set whenever firstDate
    // is.
    if (e.firstDate && (day < *e.firstDate || day > *e.lastDate)) return std::nullopt;
    const QTime from = e.wholeDay ? QTime(0, 0) : e.from;
    const QTime to = e.wholeDay ? QTime(0, 0) : e.to;
    // 22:00 to 06:00 ends on the next day, and equal times give a whole day, which is how wholeDay
    // works with midnight twice.
    const QDate endDay = to <= from ? day.addDays(1) : day;
    // Each end is converted by itself, so a whole day lasts 23 or 25 hours when the clocks change
    // by an hour.
    Window w{momentOf(day, from, schedule.zone), momentOf(endDay, to, schedule.zone)};
    if (w.end <= w.start) return std::nullopt;  // a window wholly inside the hour that does not exist
    return w;
}

QDate wallDate(const Schedule& schedule, const QDateTime& moment) { return moment.toTimeZone(schedule.zone).date(); }

bool holds(const Schedule& schedule, const ScheduleEntry& e, const QDateTime& moment)
{
    // Counted in elapsed seconds from a UTC start, so a clock change does not stretch it; qint64
    // keeps the product from overflowing an int.
    if (e.isUrgent()) return e.urgentStart <= moment && moment < e.urgentStart.addSecs(qint64(e.urgentMinutes) * 60);
    const QDate today = wallDate(schedule, moment);
    // A window ends at the latest on the day after it starts, so one that holds now started
    // yesterday or today.
    for (const QDate day : {today.addDays(-1), today}) {
        const std::optional<Window> w = windowOn(schedule, e, day);
        if (w && w->start <= moment && moment < w->end) return true;
    }
    return false;
}

// Every moment in [from, until) where an entry's window or urgency begins or ends.
QList<QDateTime> boundaries(const Schedule& schedule, const QDateTime& from, const QDateTime& until)
{
    QList<QDateTime> moments;
    const auto add = [&](const QDateTime& m) {
        if (m >= from && m < until) moments.append(m);
    };
    for (const ScheduleEntry& e : schedule.entries) {
        if (e.isUrgent()) {
            add(e.urgentStart);
            add(e.urgentStart.addSecs(qint64(e.urgentMinutes) * 60));
            continue;
        }
        // Starts a day early to catch the end of a window that began the evening before; add drops
        // what falls outside the span.
        for (QDate day = wallDate(schedule, from).addDays(-1); day <= wallDate(schedule, until); day = day.addDays(1)) {
            if (const std::optional<Window> w = windowOn(schedule, e, day)) {
                add(w->start);
                add(w->end);
            }
        }
    }
    std::sort(moments.begin(), moments.end());
    // unique removes only neighbours that are equal, so the sort has to come first.
    moments.erase(std::unique(moments.begin(), moments.end()), moments.end());
    return moments;
}

}  // namespace

int entryAt(const Schedule& schedule, const QDateTime& moment)
{
    int urgent = -1, best = -1, fallback = -1;
    for (int i = 0; i < schedule.entries.size(); ++i) {
        const ScheduleEntry& e = schedule.entries[i];
        if (e.isDefault) {
            if (fallback < 0) fallback = i;
            continue;
        }
        if (!holds(schedule, e, moment)) continue;
        if (e.isUrgent()) {
            // Strictly later, so of two urgent entries with the same start the first listed stays;
            // the priority test below keeps the first of equals in the same way.
            if (urgent < 0 || e.urgentStart > schedule.entries[urgent].urgentStart) urgent = i;
        } else if (best < 0 || e.priority > schedule.entries[best].priority) {
            best = i;
        }
    }
    return urgent >= 0 ? urgent : best >= 0 ? best : fallback;
}

QList<ScheduleChange> changesAfter(const Schedule& schedule, const QDateTime& moment, int count, int days)
{
    QList<ScheduleChange> changes;
    int current = entryAt(schedule, moment);
    // Begins a millisecond later because a boundary exactly at moment is already counted in
    // current.
    for (const QDateTime& m : boundaries(schedule, moment.addMSecs(1), moment.addDays(days))) {
        const int next = entryAt(schedule, m);
        // A boundary need not change anything: a window of lower priority may open beneath the one
        // in force.
        if (next == current) continue;
        changes.append({m, next});
        current = next;
        if (changes.size() >= count) break;
    }
    return changes;
}

QString wallClockText(const Schedule& schedule, const QDateTime& moment, const QLocale& locale)
{
    const QDateTime wall = moment.toTimeZone(schedule.zone);
    // The abbreviation is the one valid at that moment, which tells the two passes of a repeated
    // hour apart (02:30 CEST, then 02:30 CET).
    return locale.toString(wall, QStringLiteral("ddd yyyy-MM-dd HH:mm")) + u' ' + schedule.zone.abbreviation(moment);
}

QList<ScheduleFault> checkSchedule(const Schedule& schedule, const QDateTime& moment, const QLocale& locale)
{
    QList<ScheduleFault> faults;
    bool hasDefault = false;
    for (int i = 0; i < schedule.entries.size(); ++i) {
        const ScheduleEntry& e = schedule.entries[i];
        hasDefault = hasDefault || e.isDefault;
        const QFileInfo file(e.content);
        if (!file.exists()) faults.append({i, UserMessage(MessageKey::ScheduleFileMissing, {e.content})});
        else if (!file.isFile() || !file.isReadable())
            faults.append({i, UserMessage(MessageKey::ScheduleFileNotRead, {e.content})});
    }

    // The spans to look at: the week ahead, and each range of dates with a day around it.
    QList<std::pair<QDateTime, QDateTime>> spans = {{moment, moment.addDays(8)}};
    for (const ScheduleEntry& e : schedule.entries)
        if (e.firstDate)
            spans.append({momentOf(e.firstDate->addDays(-1), QTime(0, 0), schedule.zone),
                          momentOf(e.lastDate->addDays(2), QTime(0, 0), schedule.zone)});

    QSet<QString> said;  // each gap's time of day and each pair of entries once
    for (const auto& [from, until] : spans) {
        QList<QDateTime> points = boundaries(schedule, from, until);
        points.prepend(from);
        for (qsizetype p = 0; p < points.size(); ++p) {
            const QDateTime& m = points[p];
            QList<int> holding;
            for (int i = 0; i < schedule.entries.size(); ++i)
                if (!schedule.entries[i].isDefault && !schedule.entries[i].isUrgent() &&
                    holds(schedule, schedule.entries[i], m))
                    holding.append(i);
            if (holding.isEmpty() && !hasDefault) {
                const QDateTime end = p + 1 < points.size() ? points[p + 1] : until;
                // Keyed by time of day alone, so a gap that opens at 18:00 every evening is
                // reported once and not for each day.
                const QString key = QStringLiteral("gap ") + m.toTimeZone(schedule.zone).time().toString();
                if (!said.contains(key)) {
                    said.insert(key);
                    faults.append({-1, UserMessage(MessageKey::ScheduleGap, {wallClockText(schedule, m, locale),
                                                                             wallClockText(schedule, end, locale)})});
                }
                continue;
            }
            int top = -1000000;
            for (int i : holding) top = std::max(top, schedule.entries[i].priority);
            QList<int> tied;
            for (int i : holding)
                if (schedule.entries[i].priority == top) tied.append(i);
            // Each later entry is paired with the first of the tie, the one entryAt would choose
            // among them: three tied entries give two faults, each set against the later entry and
            // naming the first.
            for (qsizetype a = 1; a < tied.size(); ++a) {
                const QString key = QStringLiteral("overlap %1 %2").arg(tied[0]).arg(tied[a]);
                if (said.contains(key)) continue;
                said.insert(key);
                faults.append({tied[a], UserMessage(MessageKey::ScheduleOverlap,
                                                    {schedule.entries[tied[0]].name, QString::number(top),
                                                     wallClockText(schedule, m, locale)})});
            }
        }
    }
    return faults;
}
