/*
 * Reads text payloads, plain or JSON, into rows and options, writes the JSON form, and turns the
 * decoded rows into project JSON with live fields filled in. decodeTextPayload checks the values
 * and gathers the topics the text names, so that a caller can collect their values. projectJsonOf
 * then takes those values and puts them in place of the fields. Both find fields with the same
 * pattern, so a topic listed by the first is one the second replaces.
 */
#include "core/fleet/TextPayload.h"

#include "core/fleet/ImagePayload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// Compiled on first use and shared by every later call.
const QRegularExpression& fieldPattern()
{
    // In "{topic:a/b}" the capture is "a/b". Braces and white space cannot be part of a topic, so
    // "{topic: a}" does not match and stays in the text as written.
    static const QRegularExpression pattern(QStringLiteral("\\{topic:([^{}\\s]+)\\}"));
    return pattern;
}

// The topics text names as live fields; false with the first that names no single topic (a
// wildcard would follow many, and the agent subscribes to exactly what is named).
bool collectFields(const QString& text, QStringList& fields, QString* bad)
{
    // fields is added to, not cleared, so calling this for row after row gathers one list in which
    // each topic appears once, in order of first use.
    for (auto it = fieldPattern().globalMatch(text); it.hasNext();) {
        const QString topic = it.next().captured(1);
        // Topics over 256 characters are refused too; the name handed back is cut to that length
        // to keep the message short.
        if (topic.contains(u'+') || topic.contains(u'#') || topic.size() > 256) {
            *bad = topic.left(256);
            return false;
        }
        if (!fields.contains(topic)) fields << topic;
    }
    return true;
}

}  // namespace

// Text that does not parse as a JSON object becomes a single row of plain text; an object goes
// through the checks on rows first, then those on the options for the whole text. The first fault
// ends the reading, and out is written only on success.
bool decodeTextPayload(const QByteArray& payload, TextPayload& out, UserMessage* why)
{
    auto refuse = [why](UserMessage reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    auto bad = [&refuse](const QString& field, const char* takes) {
        return refuse(UserMessage(MessageKey::TextBadValue, {field, QLatin1String(takes)}));
    };
    if (payload.size() > kLargestTextPayload)
        return refuse(UserMessage(MessageKey::TextTooLarge,
                                  {QString::number(payload.size()), QString::number(kLargestTextPayload)}));
    // Stateless makes a character cut off at the end of the payload an error, where a stateful
    // decoder would wait for the rest of it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(payload);
    if (utf8.hasError()) return refuse(UserMessage(MessageKey::TextNotUtf8));
    TextPayload t;
    // Taken over the raw bytes, so two payloads that differ only in JSON spacing have different
    // hashes.
    t.sha256 = sha256Hex(payload);
    // Only text that begins with a brace is tried as JSON, so "[1]" or "42" is shown as it stands.
    // "{topic:a/b} C" also begins with one, fails to parse and falls through to plain text, as it
    // must for a live field to come first.
    const QJsonDocument doc = text.trimmed().startsWith(u'{') ? QJsonDocument::fromJson(payload) : QJsonDocument();
    if (!doc.isObject()) {
        if (text.trimmed().isEmpty()) return refuse(UserMessage(MessageKey::TextEmpty));
        // The text goes in untrimmed; trimming serves only the tests for a brace and for
        // emptiness.
        t.rows.append(QJsonObject{{QStringLiteral("text"), text}});
        QString badField;
        if (!collectFields(text, t.fields, &badField)) return refuse(UserMessage(MessageKey::TextBadField, {badField}));
        out = t;
        return true;
    }
    const QJsonObject o = doc.object();
    const QJsonValue rows = o.value(QStringLiteral("rows"));
    if (!rows.isArray() || rows.toArray().isEmpty() || rows.toArray().size() > 8)
        return refuse(UserMessage(MessageKey::TextBadRows));
    int index = 0;
    for (const QJsonValue& v : rows.toArray()) {
        // index counts from 1 for the picture message, while where counts from 0 as a JSON path: a
        // fault in the first row is "rows[0].speed" or picture 1.
        ++index;
        const QJsonObject r = v.toObject();
        const bool hasText = r.value(QStringLiteral("text")).isString();
        const bool hasPicture = r.value(QStringLiteral("picture")).isString();
        // Equal flags mean both or neither: a row has exactly one of text and picture as a string.
        if (!v.isObject() || hasText == hasPicture) return refuse(UserMessage(MessageKey::TextBadRows));
        const QString where = QStringLiteral("rows[%1].").arg(index - 1);
        // An absent member passes and leaves value alone. A number must be whole: 2.5 becomes 2 as
        // an int, differs from it and fails, while 3.0 passes.
        auto number = [&r](const char* key, int lo, int hi, int& value) {
            const QJsonValue x = r.value(QLatin1String(key));
            if (x.isUndefined()) return true;
            const double d = x.toDouble(-1e9);
            if (!x.isDouble() || d != double(int(d)) || d < lo || d > hi) return false;
            value = int(d);
            return true;
        };
        // These receive the checked numbers and go no further; the row is kept as it came, so a
        // member left out stays left out.
        int effect = 0, speed = 1, overlay = 0;
        if (!number("effect", 0, 7, effect)) return bad(where + QStringLiteral("effect"), "0 to 7");
        if (!number("speed", 1, 8, speed)) return bad(where + QStringLiteral("speed"), "1 to 8");
        if (!number("overlay", 0, 15, overlay)) return bad(where + QStringLiteral("overlay"), "0 to 15");
        // Absent is accepted, but null is not: it is neither undefined nor a boolean.
        for (const char* flag : {"blink", "border"})
            if (!r.value(QLatin1String(flag)).isUndefined() && !r.value(QLatin1String(flag)).isBool())
                return bad(where + QLatin1String(flag), "true or false");
        if (!r.value(QStringLiteral("face")).isUndefined() && !r.value(QStringLiteral("face")).isString())
            return bad(where + QStringLiteral("face"), "a face's name");
        // Decoded only to prove that it can be; the row keeps the base64 text, which projectJsonOf
        // passes on.
        if (hasPicture && !QByteArray::fromBase64Encoding(r.value(QStringLiteral("picture")).toString().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors))
            return refuse(UserMessage(MessageKey::TextBadPicture, {QString::number(index)}));
        QString badField;
        if (hasText && !collectFields(r.value(QStringLiteral("text")).toString(), t.fields, &badField))
            return refuse(UserMessage(MessageKey::TextBadField, {badField}));
        t.rows.append(r);
    }
    // The same rule as number, for the outer object, with an optional list of allowed values: a
    // rotation of 45 lies within 0 to 270 but is not in the list.
    auto top = [&o](const char* key, int lo, int hi, int& value, const QList<int>& only = {}) {
        const QJsonValue x = o.value(QLatin1String(key));
        if (x.isUndefined()) return true;
        const double d = x.toDouble(-1e9);
        if (!x.isDouble() || d != double(int(d)) || d < lo || d > hi) return false;
        if (!only.isEmpty() && !only.contains(int(d))) return false;
        value = int(d);
        return true;
    };
    if (!top("brightness", 1, 5, t.brightness)) return bad(QStringLiteral("brightness"), "1 to 5");
    if (!top("rotation", 0, 270, t.rotation, {0, 90, 180, 270}))
        return bad(QStringLiteral("rotation"), "0, 90, 180 or 270");
    if (!top("seconds", 1, 24 * 3600, t.seconds)) return bad(QStringLiteral("seconds"), "1 to 86400");
    if (!top("priority", -100, 100, t.priority)) return bad(QStringLiteral("priority"), "-100 to 100");
    // Optional, but once present it must be a valid time; null is refused like any other bad
    // value.
    if (o.contains(QStringLiteral("published"))) {
        t.published = QDateTime::fromString(o.value(QStringLiteral("published")).toString(), Qt::ISODateWithMs).toUTC();
        if (!t.published.isValid()) return refuse(UserMessage(MessageKey::EnvelopeNoTime));
    }
    out = t;
    return true;
}

// The text is wrapped in a row even when it stands alone, so one that looks like JSON, such as
// {"a":1}, is read back as text. Fields in it stay live. A seconds of 0 or less is left out;
// decodeTextPayload takes at most 86400.
QByteArray encodeTextPayload(const QString& plainText, const QDateTime& published, int seconds)
{
    QJsonObject o;
    o[QStringLiteral("rows")] = QJsonArray{QJsonObject{{QStringLiteral("text"), plainText}}};
    o[QStringLiteral("published")] = published.toUTC().toString(Qt::ISODateWithMs);
    if (seconds > 0) o[QStringLiteral("seconds")] = seconds;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QJsonObject projectJsonOf(const TextPayload& text, int height, const QHash<QString, QString>& values,
                          QStringList* missing)
{
    QJsonObject project;
    project[QStringLiteral("pixelHeight")] = height;
    // Zero is treated as not given and left out, here and for rotation.
    if (text.brightness) project[QStringLiteral("brightness")] = text.brightness;
    if (text.rotation) project[QStringLiteral("rotation")] = text.rotation;
    QJsonArray rows;
    for (const QJsonValue& v : text.rows) {
        const QJsonObject r = v.toObject();
        QJsonObject row;
        row[QStringLiteral("enabled")] = 1;
        if (r.contains(QStringLiteral("picture"))) {
            row[QStringLiteral("contentType")] = 1;
            row[QStringLiteral("picture")] = r.value(QStringLiteral("picture"));
        } else {
            QString content = r.value(QStringLiteral("text")).toString();
            // Notes the topics without a value, once each across all rows; missing may be null.
            // The text is filled in by the second pass.
            for (auto it = fieldPattern().globalMatch(content); it.hasNext();) {
                const QString topic = it.next().captured(1);
                if (!values.contains(topic) && missing && !missing->contains(topic)) *missing << topic;
            }
            QString filled;
            qsizetype at = 0;
            // Copies the text between matches and puts each value in place of its field. For "T
            // {topic:a/b} C" with the value 21, the match spans 2 to 13, giving "T " and "21", and
            // the tail from 13 makes "T 21 C". Matching runs over the original text, so a value
            // that itself looks like a field is not expanded; a topic without a value adds
            // nothing.
            for (auto it = fieldPattern().globalMatch(content); it.hasNext();) {
                const auto m = it.next();
                filled += content.mid(at, m.capturedStart() - at) + values.value(m.captured(1));
                at = m.capturedEnd();
            }
            row[QStringLiteral("contentType")] = 0;
            row[QStringLiteral("content")] = filled + content.mid(at);
        }
        // Each option is copied only when the row has it, so the project JSON never states a value
        // the payload did not give.
        if (r.contains(QStringLiteral("effect"))) row[QStringLiteral("effect")] = r.value(QStringLiteral("effect"));
        if (r.contains(QStringLiteral("speed")))
            row[QStringLiteral("speed")] = r.value(QStringLiteral("speed")).toInt() - 1;  // the project keeps 0 to 7
        if (r.contains(QStringLiteral("overlay"))) row[QStringLiteral("overlay")] = r.value(QStringLiteral("overlay"));
        if (r.contains(QStringLiteral("face"))) row[QStringLiteral("fontFace")] = r.value(QStringLiteral("face"));
        // Switches become 1 or 0 here, the same form as "enabled" above.
        if (r.contains(QStringLiteral("blink")))
            row[QStringLiteral("blink")] = r.value(QStringLiteral("blink")).toBool() ? 1 : 0;
        if (r.contains(QStringLiteral("border")))
            row[QStringLiteral("border")] = r.value(QStringLiteral("border")).toBool() ? 1 : 0;
        rows.append(row);
    }
    project[QStringLiteral("rows")] = rows;
    return project;
}
