/*
 * Bounds moments that lie too far ahead, then finds the winning source by comparing pairs in a
 * single pass.
 */
#include "core/fleet/ContentOrder.h"

QDateTime effectiveMoment(const QDateTime& published, const QDateTime& arrived, bool* bounded)
{
    // A moment exactly 60000 ms past the arrival still stands; at 60001 ms the arrival replaces
    // it.
    const bool tooLate = arrived.isValid() && published.isValid() && arrived.msecsTo(published) > kClockAllowanceMs;
    if (bounded) *bounded = tooLate;
    return (tooLate ? arrived : published).toUTC();
}

bool winsOver(const ContentSource& a, const ContentSource& b)
{
    if (a.moment != b.moment) return a.moment > b.moment;
    if (a.own() != b.own()) return a.own();
    if (a.group != b.group) return a.group < b.group;
    return a.kind > b.kind;
}

// Of equal sources the one with the lowest index stays, since only a strict win replaces it.
qsizetype winnerOf(const QList<ContentSource>& sources)
{
    qsizetype best = -1;
    for (qsizetype i = 0; i < sources.size(); ++i)
        if (best < 0 || winsOver(sources[i], sources[best])) best = i;
    return best;
}
