#include "core/schedule/LocalTime.h"

QDateTime momentOf(QDate date, QTime time, const QTimeZone& zone)
{
    // The wall time read as if it were UTC, then each offset the zone has around it tried.
    const QDateTime wall(date, time, Qt::UTC);
    QDateTime first;
    for (const int hours : {-14, 14}) {
        const int offset = zone.offsetFromUtc(wall.addSecs(qint64(hours) * 3600));
        const QDateTime candidate = wall.addSecs(-offset);
        if (zone.offsetFromUtc(candidate) != offset) continue;  // not this offset's time
        if (!first.isValid() || candidate < first) first = candidate;
    }
    if (first.isValid()) return first;
    // In the gap: the moment the clocks jumped, which is when the hour after it begins.
    const QTimeZone::OffsetData jump = zone.nextTransition(wall.addSecs(-14 * 3600));
    return jump.atUtc.isValid() ? jump.atUtc.toUTC() : wall;
}
