/*
 * Writes a project and its logo as an indented JSON object and reads such an object back with
 * checks. Both directions walk kIntRowFields for the int members of a row; the other members are
 * named by hand in each. projectFromJson collects into local values through Reader, whose methods
 * store a message and return false at a fault, and hands the values over only at the end. Members
 * with unknown names are ignored.
 */
#include "core/project/ProjectJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

struct RowField {
    const char* name;
    int MessageRow::*member;
};

// An int field of a row needs only an entry here to be both written and read, under the same name.
const RowField kIntRowFields[] = {
    {"enabled", &MessageRow::enabled},     {"contentType", &MessageRow::contentType},
    {"speed", &MessageRow::speed},         {"effect", &MessageRow::effect},
    {"overlay", &MessageRow::overlay},     {"attrFlag1", &MessageRow::attrFlag1},
    {"attrFlag2", &MessageRow::attrFlag2},
};

// Checks one member at a time. A missing member counts as success and leaves out as it was, so the
// caller's starting value serves as the default. The error pointer may be null; the message is
// then dropped.
class Reader {
public:
    explicit Reader(QString* error) : m_error(error) {}

    // where is the prefix put before the name in a message, such as "rows[2]." or "logo.", and is
    // empty for members of the root.
    bool number(const QJsonObject& o, const char* name, const QString& where, qint64 lo, qint64 hi, qint64& out)
    {
        const QJsonValue v = o.value(QLatin1String(name));
        if (v.isUndefined()) return true;
        const double d = v.toDouble(std::nan(""));
        // The limits passed in this file fit a double exactly, so the comparisons lose nothing.
        // 3.0 passes; 3.5 fails because its floor is 3.
        if (!v.isDouble() || std::floor(d) != d || d < double(lo) || d > double(hi))
            return fail(QStringLiteral("%1%2 must be a whole number from %3 to %4")
                            .arg(where, QLatin1String(name))
                            .arg(lo)
                            .arg(hi));
        out = qint64(d);
        return true;
    }

    // Accepts the signed and the unsigned form of the same 32 bits: -1 and 4294967295 both end as
    // -1.
    bool dword(const QJsonObject& o, const char* name, const QString& where, int& out)
    {
        // Starts from the present value, since number leaves v alone when the member is missing.
        qint64 v = out;
        if (!number(o, name, where, INT32_MIN, UINT32_MAX, v)) return false;
        out = int(std::uint32_t(v));
        return true;
    }

    bool text(const QJsonObject& o, const char* name, const QString& where, QString& out)
    {
        const QJsonValue v = o.value(QLatin1String(name));
        if (v.isUndefined()) return true;
        if (!v.isString()) return fail(QStringLiteral("%1%2 must be a string").arg(where, QLatin1String(name)));
        out = v.toString();
        return true;
    }

    // Returns false so that a caller can report and leave in one statement.
    bool fail(const QString& message)
    {
        if (m_error) *m_error = message;
        return false;
    }

private:
    QString* m_error;
};

}  // namespace

QByteArray projectToJson(const Project& s, const LogoSettings& logo)
{
    QJsonObject root;
    root[QStringLiteral("brightness")] = s.brightness;
    root[QStringLiteral("pixelHeight")] = s.pixelHeight;
    root[QStringLiteral("rotation")] = s.rotation;
    QJsonObject l;
    l[QStringLiteral("isImage")] = logo.isImage;
    l[QStringLiteral("bold")] = logo.bold;
    l[QStringLiteral("italic")] = logo.italic;
    l[QStringLiteral("content")] = logo.content;
    l[QStringLiteral("faceName")] = logo.faceName;
    root[QStringLiteral("logo")] = l;
    QJsonArray rows;
    for (int i = 0; i < kRowCount; ++i) {
        QJsonObject r;
        for (const RowField& f : kIntRowFields) r[QLatin1String(f.name)] = s.rows[i].*f.member;
        r[QStringLiteral("content")] = s.rows[i].content;
        r[QStringLiteral("fontFace")] = s.rows[i].fontFace;
        r[QStringLiteral("fontWeight")] = int(s.rows[i].fontWeight);
        rows.append(r);
    }
    root[QStringLiteral("rows")] = rows;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool projectFromJson(const QByteArray& json, Project& state, LogoSettings& logo, QString* error)
{
    Reader rd(error);
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (doc.isNull())
        return rd.fail(
            QStringLiteral("not valid JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString()));
    if (!doc.isObject()) return rd.fail(QStringLiteral("the project must be a JSON object"));
    const QJsonObject root = doc.object();

    // Starts from a new project, not from state, so members the JSON lacks get defaults instead of
    // the caller's old values.
    Project s;
    LogoSettings l;
    if (!rd.dword(root, "brightness", QString(), s.brightness) ||
        !rd.dword(root, "pixelHeight", QString(), s.pixelHeight) || !rd.dword(root, "rotation", QString(), s.rotation))
        return false;

    const QJsonValue logoValue = root.value(QStringLiteral("logo"));
    if (!logoValue.isUndefined()) {
        if (!logoValue.isObject()) return rd.fail(QStringLiteral("logo must be an object"));
        const QJsonObject lo = logoValue.toObject();
        const QString where = QStringLiteral("logo.");
        if (!rd.dword(lo, "isImage", where, l.isImage) || !rd.dword(lo, "bold", where, l.bold) ||
            !rd.dword(lo, "italic", where, l.italic) || !rd.text(lo, "content", where, l.content) ||
            !rd.text(lo, "faceName", where, l.faceName))
            return false;
    }

    const QJsonValue rowsValue = root.value(QStringLiteral("rows"));
    if (!rowsValue.isUndefined()) {
        if (!rowsValue.isArray()) return rd.fail(QStringLiteral("rows must be an array"));
        const QJsonArray rows = rowsValue.toArray();
        // More rows would index past s.rows. Fewer are fine: with three given, rows 3 to 7 keep
        // their defaults.
        if (rows.size() > kRowCount) return rd.fail(QStringLiteral("a project has at most 8 rows"));
        for (int i = 0; i < rows.size(); ++i) {
            const QString where = QStringLiteral("rows[%1].").arg(i);
            if (!rows[i].isObject()) return rd.fail(QStringLiteral("rows[%1] must be an object").arg(i));
            const QJsonObject r = rows[i].toObject();
            for (const RowField& f : kIntRowFields)
                if (!rd.dword(r, f.name, where, s.rows[i].*f.member)) return false;
            // The field is 16 bits wide, so it is read through a qint64; the range 0 to 65535
            // makes the cast back lossless.
            qint64 weight = s.rows[i].fontWeight;
            if (!rd.text(r, "content", where, s.rows[i].content) ||
                !rd.text(r, "fontFace", where, s.rows[i].fontFace) ||
                !rd.number(r, "fontWeight", where, 0, 65535, weight))
                return false;
            s.rows[i].fontWeight = std::uint16_t(weight);
        }
    }

    // Reached only when each check has passed; the returns above leave state and logo untouched.
    state = std::move(s);
    logo = std::move(l);
    return true;
}
