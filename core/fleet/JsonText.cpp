/*
 * Appends JSON to one growing byte array without building a tree of values. Each value goes
 * through name(), which puts the comma and the key, before its own text is added. One flag shared
 * by all the calls tells whether a comma is due, so calls must come in document order with every
 * begin matched by its end; the nesting is not checked.
 */
#include "core/fleet/JsonText.h"

#include <QLocale>

#include <cmath>
#include <cstdio>

namespace {

// The civil date of a day counted from 1970-01-01 (proleptic Gregorian, year 0 before year 1).
void civilFromDays(qint64 days, qint64& year, int& month, int& day)
{
    // Moves day 0 to 0000-03-01. With years starting in March, the leap day is the last day of a
    // year and month lengths follow one formula.
    days += 719468;
    // An era is 400 years, 146097 days. Subtracting 146096 first makes the division round down for
    // negative days, so dayOfEra stays within 0 to 146096.
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Counts months from March as 0. Day 0 (1970-01-01) has dayOfYear 306, so mp is 10, which
    // gives month 1 and day 1.
    const qint64 mp = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, so they add one: 369 + 4 * 400 +
    // 1 = 1970.
    year = yearOfEra + era * 400 + (month <= 2);
}

void appendUtf8(QByteArray& out, char32_t c)
{
    // The ranges choose one to four bytes: U+00E9 takes two, C3 A9.
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void appendEscape(QByteArray& out, char16_t unit)
{
    char code[8];
    std::snprintf(code, sizeof code, "\\u%04x", unsigned(unit));
    out += code;
}

}  // namespace

QString JsonText::isoTime(const QDateTime& t)
{
    if (!t.isValid()) return QString();
    const qint64 ms = t.toMSecsSinceEpoch();
    // Rounds down before 1970 too, so ofDay is never negative: -1 ms gives day -1 and 86399999 ms,
    // which is 23:59:59.999 on 1969-12-31.
    const qint64 days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    const qint64 ofDay = ms - days * 86400000;
    qint64 year = 0;
    int month = 0, day = 0;
    civilFromDays(days, year, month, day);
    // Years Qt writes otherwise (none before year 1, five digits past 9999) are left to it.
    if (year < 1 || year > 9999) return t.toUTC().toString(Qt::ISODateWithMs);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", int(year), month, day, int(ofDay / 3600000),
                  int(ofDay / 60000 % 60), int(ofDay / 1000 % 60), int(ofDay % 1000));
    return QString::fromLatin1(text);
}

void JsonText::name(const char* key)
{
    if (!m_first) m_text += ',';
    m_first = false;
    if (!key) return;
    m_text += '"';
    // Keys are written unescaped, so they must hold no quote, backslash or control character.
    m_text += key;
    m_text += "\":";
}

void JsonText::quoted(const QString& value)
{
    m_text += '"';
    const char16_t* s = reinterpret_cast<const char16_t*>(value.utf16());
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i];
        switch (u) {
        // In these cases continue goes on with the for loop, past the general handling below.
        case u'"': m_text += "\\\""; continue;
        case u'\\': m_text += "\\\\"; continue;
        case u'\b': m_text += "\\b"; continue;
        case u'\f': m_text += "\\f"; continue;
        case u'\n': m_text += "\\n"; continue;
        case u'\r': m_text += "\\r"; continue;
        case u'\t': m_text += "\\t"; continue;
        default: break;
        }
        if (u < 0x20) {
            appendEscape(m_text, u);
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            appendUtf8(m_text, QChar::surrogateToUcs4(u, s[i + 1]));
            // The low half is already written with its pair and must not be visited again.
            ++i;
        } else if (QChar::isSurrogate(u)) {
            appendEscape(m_text, u);  // half a pair: as Qt writes it
        } else {
            appendUtf8(m_text, u);
        }
    }
    m_text += '"';
}

void JsonText::beginObject(const char* key)
{
    name(key);
    m_text += '{';
    m_first = true;
}

void JsonText::endObject()
{
    m_text += '}';
    // The object just closed is itself a value of whatever holds it, so the next value there needs
    // a comma. This is why one flag is enough at any depth.
    m_first = false;
}

void JsonText::beginArray(const char* key)
{
    name(key);
    m_text += '[';
    m_first = true;
}

void JsonText::endArray()
{
    m_text += ']';
    m_first = false;
}

void JsonText::string(const char* key, const QString& value)
{
    name(key);
    quoted(value);
}

void JsonText::latin1(const char* key, const QByteArray& value) { string(key, QString::fromLatin1(value)); }

void JsonText::integer(const char* key, qint64 value)
{
    name(key);
    m_text += QByteArray::number(value);
}

void JsonText::number(const char* key, double value)
{
    name(key);
    if (!std::isfinite(value)) {
        // JSON has no notation for NaN or infinity.
        m_text += "null";
    } else if (value == std::trunc(value) && std::fabs(value) <= 9007199254740992.0) {
        m_text += QByteArray::number(qint64(value));  // an integral value is kept as an integer
    } else if (value == std::trunc(value) && std::fabs(value) < 18446744073709551616.0) {
        // Whole values above 2^53 and below 2^64 are written out in digits: 1e17 becomes
        // 100000000000000000, where 'g' would give 1e+17.
        m_text += QByteArray::number(value, 'f', QLocale::FloatingPointShortest);
    } else {
        m_text += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    }
}

void JsonText::boolean(const char* key, bool value)
{
    name(key);
    m_text += value ? "true" : "false";
}

void JsonText::time(const char* key, const QDateTime& value) { string(key, isoTime(value)); }

void JsonText::strings(const char* key, const QStringList& values)
{
    beginArray(key);
    // A null key still lets name() put the comma between elements; an empty list gives [].
    for (const QString& v : values) string(nullptr, v);
    endArray();
}
