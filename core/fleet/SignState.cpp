/*
 * Turns a sign's state into JSON and back, and compares two states without writing either. toJson
 * leaves out several members when they are empty, and fromJson reads an absent member as its empty
 * or zero value, so the shorter text loses nothing. toJson, fromJson and sameAs each go through
 * the fields by hand, so a new field has to be added to all three.
 */
#include "core/fleet/SignState.h"

#include "core/fleet/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// Text that is missing or not in ISO form gives an invalid QDateTime, which is how the state says
// "never" or "not since the start".
QDateTime timeOf(const QJsonValue& v) { return QDateTime::fromString(v.toString(), Qt::ISODateWithMs).toUTC(); }

// Indexed by the enum's value: the order here must follow ContentSource::Kind, and kindOf's loop
// bound must follow the length. The names are part of the published JSON.
const char* const kKindNames[] = {"image", "text", "schedule"};

QString kindName(ContentSource::Kind kind) { return QString::fromLatin1(kKindNames[int(kind)]); }

// A name that is not in the table, the empty one included, reads as Image; the caller is not told.
ContentSource::Kind kindOf(const QString& name)
{
    for (int k = 0; k < 3; ++k)
        if (name == QLatin1String(kKindNames[k])) return ContentSource::Kind(k);
    return ContentSource::Image;
}

// Reads what writeSource writes, except "image", which belongs to the desired source alone and is
// taken by fromJson.
ContentSource sourceOf(const QJsonObject& o)
{
    ContentSource s;
    s.group = o.value(QStringLiteral("group")).toString();
    s.kind = kindOf(o.value(QStringLiteral("kind")).toString());
    s.sha256 = o.value(QStringLiteral("sha256")).toString().toLatin1();
    s.moment = timeOf(o.value(QStringLiteral("published")));
    s.bounded = o.value(QStringLiteral("bounded")).toBool();
    return s;
}

// A source's members, in the order QJsonObject sorts them ("image" between group and kind for the
// desired source).
void writeSource(JsonText& json, const ContentSource& s, const QString* image)
{
    // Written only when true; sourceOf's toBool() reads its absence as false.
    if (s.bounded) json.boolean("bounded", true);
    json.string("group", s.group);
    if (image) json.string("image", *image);
    json.string("kind", kindName(s.kind));
    json.time("published", s.moment);
    json.latin1("sha256", s.sha256);
}

}  // namespace

// The calls below follow the alphabetical order of the keys, with the optional ones in their
// places, so a new member goes where its name sorts and not at the end.
QByteArray SignState::toJson() const
{
    // Written as QJsonDocument would write the same object (its keys sorted), without building one.
    JsonText json;
    json.beginObject();
    if (!agent.isEmpty()) json.string("agent", agent);
    json.string("applied", appliedSha256);
    json.time("clockSet", clockSet);
    // The presence of "desired" is itself the flag: fromJson sets hasDesired when it finds the
    // object.
    if (hasDesired) {
        json.beginObject("desired");
        writeSource(json, desiredSource, &desiredSha256);
        json.endObject();
    }
    if (!entry.isEmpty()) json.string("entry", entry);
    json.integer("frames", frames);
    json.strings("groups", groups);
    json.string("message", message);
    if (!missingFields.isEmpty()) json.strings("missingFields", missingFields);
    if (!notes.isEmpty()) json.strings("notes", notes);
    if (!notice.isEmpty()) json.string("notice", notice);
    json.string("result", result);
    json.integer("retries", retries);
    json.number("seconds", seconds);
    json.time("seen", seen);
    json.string("sha256", sha256);
    if (!sources.isEmpty()) {
        json.beginArray("sources");
        for (const ContentSource& s : sources) {
            json.beginObject();
            writeSource(json, s, nullptr);
            json.endObject();
        }
        json.endArray();
    }
    json.integer("status", status);
    json.time("time", time);
    json.endObject();
    return json.text();
}

// Every field counts, time and seen included, so two states that differ only in when they were
// made are not the same.
bool SignState::sameAs(const SignState& o) const
{
    auto sameSource = [](const ContentSource& a, const ContentSource& b) {
        return a.group == b.group && a.kind == b.kind && a.sha256 == b.sha256 && a.moment == b.moment &&
               a.bounded == b.bounded;
    };
    auto sameSources = [&](const QList<ContentSource>& a, const QList<ContentSource>& b) {
        // With both ends given, std::equal compares lengths too: a list of two never equals its
        // own first element alone. Order matters as well, so the same sources listed differently
        // count as a change.
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameSource);
    };
    // seconds is compared exactly, with no tolerance. The desired source and image are looked at
    // only when hasDesired is set; both sides agree on that flag by then, so leftovers in an
    // unused desiredSource make no difference.
    return sha256 == o.sha256 && appliedSha256 == o.appliedSha256 && result == o.result && status == o.status &&
           frames == o.frames && retries == o.retries && seconds == o.seconds && message == o.message &&
           time == o.time && seen == o.seen && clockSet == o.clockSet && groups == o.groups && agent == o.agent &&
           entry == o.entry && hasDesired == o.hasDesired &&
           (!hasDesired || (sameSource(desiredSource, o.desiredSource) && desiredSha256 == o.desiredSha256)) &&
           sameSources(sources, o.sources) && notice == o.notice && missingFields == o.missingFields &&
           notes == o.notes;
}

// Fails only when the text is not a JSON object, and then leaves out alone. Members that are
// absent or of the wrong type take their defaults: a "frames" given as a string reads as 0.
bool SignState::fromJson(const QByteArray& json, SignState& out)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject()) return false;
    const QJsonObject o = doc.object();
    SignState s;
    s.sha256 = o.value(QStringLiteral("sha256")).toString();
    s.appliedSha256 = o.value(QStringLiteral("applied")).toString();
    s.result = o.value(QStringLiteral("result")).toString();
    s.status = o.value(QStringLiteral("status")).toInt();
    s.frames = o.value(QStringLiteral("frames")).toInt();
    s.retries = o.value(QStringLiteral("retries")).toInt();
    s.seconds = o.value(QStringLiteral("seconds")).toDouble();
    s.message = o.value(QStringLiteral("message")).toString();
    s.time = timeOf(o.value(QStringLiteral("time")));
    s.seen = timeOf(o.value(QStringLiteral("seen")));
    s.clockSet = timeOf(o.value(QStringLiteral("clockSet")));
    for (const QJsonValue& g : o.value(QStringLiteral("groups")).toArray()) s.groups << g.toString();
    s.agent = o.value(QStringLiteral("agent")).toString();
    s.entry = o.value(QStringLiteral("entry")).toString();
    // A "desired" that is null or of another type counts as none.
    if (o.value(QStringLiteral("desired")).isObject()) {
        const QJsonObject d = o.value(QStringLiteral("desired")).toObject();
        s.hasDesired = true;
        s.desiredSource = sourceOf(d);
        s.desiredSha256 = d.value(QStringLiteral("image")).toString();
    }
    // An element that is not an object still adds a source, with empty fields and the kind Image.
    for (const QJsonValue& v : o.value(QStringLiteral("sources")).toArray()) s.sources << sourceOf(v.toObject());
    s.notice = o.value(QStringLiteral("notice")).toString();
    for (const QJsonValue& v : o.value(QStringLiteral("missingFields")).toArray()) s.missingFields << v.toString();
    for (const QJsonValue& v : o.value(QStringLiteral("notes")).toArray()) s.notes << v.toString();
    out = s;
    return true;
}
