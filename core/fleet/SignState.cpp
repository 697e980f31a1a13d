/*
 * Writes a sign's state as compact JSON and reads it back. Both directions use the same literal
 * keys, so a key changed in one must change in the other. Reading is lenient: any JSON object is
 * accepted, and absent or mistyped fields become empty, zero or an invalid time.
 */
#include "core/fleet/SignState.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// An invalid time is written as "", which fromJson() parses back to an invalid one, so "never"
// survives the trip. Milliseconds are dropped: 08:00:00.250 UTC becomes 08:00:00Z.
QString timeText(const QDateTime& t) { return t.isValid() ? t.toUTC().toString(Qt::ISODate) : QString(); }

}  // namespace

QByteArray SignState::toJson() const
{
    QJsonObject o;
    o[QStringLiteral("sha256")] = sha256;
    o[QStringLiteral("applied")] = appliedSha256;
    o[QStringLiteral("result")] = result;
    o[QStringLiteral("status")] = status;
    o[QStringLiteral("frames")] = frames;
    o[QStringLiteral("retries")] = retries;
    o[QStringLiteral("seconds")] = seconds;
    o[QStringLiteral("message")] = message;
    o[QStringLiteral("time")] = timeText(time);
    o[QStringLiteral("clockSet")] = timeText(clockSet);
    o[QStringLiteral("groups")] = QJsonArray::fromStringList(groups);
    // The key is left out when no entry is in force; reading gives "" for it either way.
    if (!entry.isEmpty()) o[QStringLiteral("entry")] = entry;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool SignState::fromJson(const QByteArray& json, SignState& out)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject()) return false;
    const QJsonObject o = doc.object();
    SignState s;
    s.sha256 = o.value(QStringLiteral("sha256")).toString();
    s.appliedSha256 = o.value(QStringLiteral("applied")).toString();
    s.result = o.value(QStringLiteral("result")).toString();
    // A missing status reads as 0, the same as one sent as 0, so the number alone does not show
    // that the field was there.
    s.status = o.value(QStringLiteral("status")).toInt();
    s.frames = o.value(QStringLiteral("frames")).toInt();
    s.retries = o.value(QStringLiteral("retries")).toInt();
    s.seconds = o.value(QStringLiteral("seconds")).toDouble();
    s.message = o.value(QStringLiteral("message")).toString();
    s.time = QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODate);
    s.clockSet = QDateTime::fromString(o.value(QStringLiteral("clockSet")).toString(), Qt::ISODate);
    for (const QJsonValue& g : o.value(QStringLiteral("groups")).toArray()) s.groups << g.toString();
    s.entry = o.value(QStringLiteral("entry")).toString();
    out = s;
    return true;
}
