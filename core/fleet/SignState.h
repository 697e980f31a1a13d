#pragma once
// A sign's state as its agent publishes it (retained JSON on PREFIX/SITE/SIGN/state): the image it
// shows (or tried to show), how that went in the command line's words and statuses, the figures
// of the last transfer, the failure's message, when this was, when the sign's clock was last set,
// the groups the sign belongs to, and the schedule entry in force when a schedule drives it.
#include <QByteArray>
#include <QDateTime>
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
    QDateTime clockSet;  // the sign's clock last set (invalid: never)
    QStringList groups;
    QString entry;  // the schedule entry in force ("" without a schedule, or when nothing holds)

    QByteArray toJson() const;
    static bool fromJson(const QByteArray& json, SignState& out);
};
