#pragma once
// Which of a sign's retained contents it must show: its own topics' and its groups', images and
// schedules (and texts), by one total order that every agent and the fleet view apply alike:
//   1. the later moment wins (a moment more than kClockAllowanceMs past the moment the content
//      first arrived counts as that arrival: a clock far ahead cannot pin a sign);
//   2. at the same moment, the sign's own topic wins over a group's;
//   3. between groups, the group whose name comes first (in Unicode order) wins;
//   4. between the kinds of one owner, a schedule wins over a text, a text over an image.
// Nothing else (the order of arrival, of the configuration, of a hash) decides.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// How far a publisher's clock may run ahead of the receiver's.
inline constexpr qint64 kClockAllowanceMs = 60 * 1000;

struct ContentSource {
    enum Kind { Image = 0, Text = 1, Schedule = 2 };
    Kind kind = Image;
    QString group;         // "" for the sign's own topic
    QDateTime moment;      // the effective moment (effectiveMoment), UTC
    bool bounded = false;  // the moment published lay too far ahead: it is the arrival's
    QByteArray sha256;     // of what it carries (a code.bin, a schedule payload, a text)

    bool own() const { return group.isEmpty(); }
};

// The moment a content counts as published: published, unless it lies more than the allowance
// past arrived; then arrived (bounded set).
QDateTime effectiveMoment(const QDateTime& published, const QDateTime& arrived, bool* bounded = nullptr);

// Whether a comes before b in the order above (a wins).
bool winsOver(const ContentSource& a, const ContentSource& b);

// The index of the winner among sources (-1 for none).
qsizetype winnerOf(const QList<ContentSource>& sources);
