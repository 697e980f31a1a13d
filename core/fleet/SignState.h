#pragma once
// A sign's state as its agent publishes it (retained JSON on PREFIX/SITE/SIGN/state): the image it
// shows (or tried to show), how that went in the command line's words and statuses, the figures
// of the last transfer, the failure's message, when this was, when the sign last answered and its
// clock was last set, the groups the sign belongs to, the agent's version, what the order of
// contents (ContentOrder.h) says the sign must show and from which source, with every source
// the agent holds for the sign and the moment it counts them at (so that the fleet view, which
// sees the same retained contents, comes to the same answer).
#include "core/fleet/ContentOrder.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QStringList>

struct SignState {
    QString sha256;         // the image this state is about ("" for a refused payload)
    QString appliedSha256;  // the image the sign holds, confirmed
    QString result;         // "ok", "no reply", ... , "refused", "pending"
    int status = 0;         // 0, 1, 3, 4 as for a download
    int frames = 0;
    int retries = 0;
    double seconds = 0;
    QString message;     // the failure, in words
    QDateTime time;      // of this state
    QDateTime seen;      // the sign last answered (invalid: not since the agent started)
    QDateTime clockSet;  // the sign's clock last set (invalid: never)
    QStringList groups;
    QString agent;  // "lucebox-agent VERSION"
    QString entry;  // the schedule entry in force ("" without a schedule, or when nothing holds)

    // What the order says the sign must show: the winning source (its group, "" for the sign's
    // own topics; invalid kind for none), the image that means now (none: the sign keeps what it
    // shows), and every source considered.
    bool hasDesired = false;
    ContentSource desiredSource;
    QString desiredSha256;
    QList<ContentSource> sources;

    // Over the order: the notification showing (the SHA-256 of its payload; "" for none), the live
    // fields that have no value yet (shown empty), and what was drawn otherwise than asked (a face
    // not installed, in words).
    QString notice;
    QStringList missingFields;
    QStringList notes;

    QByteArray toJson() const;
    static bool fromJson(const QByteArray& json, SignState& out);

    // Whether the two say the same, as their JSON would (the desired source counts only where
    // there is one): compared without writing either.
    bool sameAs(const SignState& other) const;
};
