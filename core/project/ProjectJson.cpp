/*
 * Converts a project and its logo to indented JSON text and back. Both directions walk the same
 * two field tables, so a whole-number row field added to a table is written and read without
 * further code. Reading goes through a small checker whose methods leave their target alone when a
 * member is absent and, on bad input, set the error and return false. The caller's objects are
 * assigned only after the last check, so a refusal at any point leaves them unchanged.
 */
#include "core/project/ProjectJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// Ties a JSON member name to the int field it stands for. The name is also the one shown in error
// messages.
struct RowField {
    const char* name;
    int MessageRow::*member;
};

const RowField kIntRowFields[] = {
    {"enabled", &MessageRow::enabled}, {"contentType", &MessageRow::contentType}, {"speed", &MessageRow::speed},
    {"effect", &MessageRow::effect},   {"overlay", &MessageRow::overlay},
};

// The two flags have two names each: the ones files have carried since the start, and the plain
// ones. Both are written; either is read (both, when they agree).
struct FlagField {
    const char* name;
    const char* oldName;
    int MessageRow::*member;
};
const FlagField kFlagFields[] = {{"blink", "attrFlag1", &MessageRow::blink},
                                 {"border", "attrFlag2", &MessageRow::border}};

// Typed access to the members of an object. The where argument is the prefix of the member's name
// in messages: with "rows[2]." a bad speed is reported as "rows[2].speed".
class Reader {
public:
    explicit Reader(UserMessage* error) : m_error(error) {}

    bool number(const QJsonObject& o, const char* name, const QString& where, qint64 lo, qint64 hi, qint64& out)
    {
        const QJsonValue v = o.value(QLatin1String(name));
        if (v.isUndefined()) return true;
        // NaN stands in for a value that is not a number; isDouble() then refuses it, and with it
        // an explicit null, which is not the same as a missing member. Comparing with floor
        // refuses fractions such as 1.5.
        const double d = v.toDouble(std::nan(""));
        if (!v.isDouble() || std::floor(d) != d || d < double(lo) || d > double(hi))
            return fail(MessageKey::JsonNumberRange,
                        {where + QLatin1String(name), QString::number(lo), QString::number(hi)});
        out = qint64(d);
        return true;
    }

    // Reads a 32-bit value written either signed or unsigned. The range runs from -2147483648 to
    // 4294967295, and the step through uint32 folds the upper half onto the negative numbers:
    // 4294967295 and -1 both give -1, and 3000000000 gives -1294967296.
    bool dword(const QJsonObject& o, const char* name, const QString& where, int& out)
    {
        qint64 v = out;
        if (!number(o, name, where, INT32_MIN, UINT32_MAX, v)) return false;
        out = int(std::uint32_t(v));
        return true;
    }

    bool flag(const QJsonObject& o, const FlagField& f, const QString& where, int& out)
    {
        // Both start from the present value, so when neither name occurs, out gets its own value
        // back.
        int plain = out, old = out;
        if (!dword(o, f.name, where, plain) || !dword(o, f.oldName, where, old)) return false;
        const bool hasPlain = o.contains(QLatin1String(f.name)), hasOld = o.contains(QLatin1String(f.oldName));
        // The values are compared after the conversion to int, so -1 under one name and 4294967295
        // under the other agree.
        if (hasPlain && hasOld && plain != old)
            return fail(MessageKey::JsonFieldsDiffer,
                        {where + QLatin1String(f.name), where + QLatin1String(f.oldName)});
        out = hasPlain ? plain : old;
        return true;
    }

    bool text(const QJsonObject& o, const char* name, const QString& where, QString& out)
    {
        const QJsonValue v = o.value(QLatin1String(name));
        if (v.isUndefined()) return true;
        if (!v.isString()) return fail(MessageKey::JsonNotString, {where + QLatin1String(name)});
        out = v.toString();
        return true;
    }

    // Returns false so that a check can report and leave in one statement. A null m_error drops
    // the message but still refuses the input.
    bool fail(MessageKey key, QStringList values = {})
    {
        if (m_error) *m_error = UserMessage(key, std::move(values));
        return false;
    }

private:
    UserMessage* m_error;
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
        // Values go out unchecked, since a project may hold any int; the range that dword()
        // accepts covers them all.
        for (const RowField& f : kIntRowFields) r[QLatin1String(f.name)] = s.rows[i].*f.member;
        for (const FlagField& f : kFlagFields) {
            r[QLatin1String(f.name)] = s.rows[i].*f.member;
            // The same value under both names, which is what lets flag() accept the result on the
            // way back.
            r[QLatin1String(f.oldName)] = s.rows[i].*f.member;
        }
        r[QStringLiteral("content")] = s.rows[i].content;
        r[QStringLiteral("fontFace")] = s.rows[i].fontFace;
        r[QStringLiteral("fontWeight")] = int(s.rows[i].fontWeight);
        rows.append(r);
    }
    root[QStringLiteral("rows")] = rows;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool projectFromJson(const QByteArray& json, Project& state, LogoSettings& logo, UserMessage* error)
{
    Reader rd(error);
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (doc.isNull())
        return rd.fail(MessageKey::JsonNotValid, {QString::number(parseError.offset), parseError.errorString()});
    if (!doc.isObject()) return rd.fail(MessageKey::JsonNotObject);
    const QJsonObject root = doc.object();

    // Starts from a new project, not from the caller's state: members the JSON lacks get defaults
    // instead of what state held before.
    Project s;
    LogoSettings l;
    if (!rd.dword(root, "brightness", QString(), s.brightness) ||
        !rd.dword(root, "pixelHeight", QString(), s.pixelHeight) || !rd.dword(root, "rotation", QString(), s.rotation))
        return false;

    const QJsonValue logoValue = root.value(QStringLiteral("logo"));
    if (!logoValue.isUndefined()) {
        if (!logoValue.isObject()) return rd.fail(MessageKey::JsonFieldNotObject, {QStringLiteral("logo")});
        const QJsonObject lo = logoValue.toObject();
        const QString where = QStringLiteral("logo.");
        if (!rd.dword(lo, "isImage", where, l.isImage) || !rd.dword(lo, "bold", where, l.bold) ||
            !rd.dword(lo, "italic", where, l.italic) || !rd.text(lo, "content", where, l.content) ||
            !rd.text(lo, "faceName", where, l.faceName))
            return false;
    }

    const QJsonValue rowsValue = root.value(QStringLiteral("rows"));
    if (!rowsValue.isUndefined()) {
        if (!rowsValue.isArray()) return rd.fail(MessageKey::JsonNotArray, {QStringLiteral("rows")});
        const QJsonArray rows = rowsValue.toArray();
        // This bound keeps the index into s.rows below within the array. Fewer rows are fine:
        // after three entries, rows 3 to 7 stay as in a new project.
        if (rows.size() > kRowCount) return rd.fail(MessageKey::JsonTooManyRows);
        for (int i = 0; i < rows.size(); ++i) {
            const QString where = QStringLiteral("rows[%1].").arg(i);
            if (!rows[i].isObject())
                return rd.fail(MessageKey::JsonFieldNotObject, {QStringLiteral("rows[%1]").arg(i)});
            const QJsonObject r = rows[i].toObject();
            for (const RowField& f : kIntRowFields)
                if (!rd.dword(r, f.name, where, s.rows[i].*f.member)) return false;
            for (const FlagField& f : kFlagFields)
                if (!rd.flag(r, f, where, s.rows[i].*f.member)) return false;
            // The weight is a 16-bit field, so it is read through a wider variable. The limits 0
            // and 65535 make the cast back lossless.
            qint64 weight = s.rows[i].fontWeight;
            if (!rd.text(r, "content", where, s.rows[i].content) ||
                !rd.text(r, "fontFace", where, s.rows[i].fontFace) ||
                !rd.number(r, "fontWeight", where, 0, 65535, weight))
                return false;
            s.rows[i].fontWeight = std::uint16_t(weight);
        }
    }

    state = std::move(s);
    logo = std::move(l);
    return true;
}
