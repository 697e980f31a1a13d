#pragma once
// JSON written piece by piece, byte for byte as QJsonDocument's compact form writes the same
// values: strings in UTF-8 with the same escapes, numbers in the same notation, times as ISO
// 8601 text with milliseconds in UTC. For documents written often (an agent's states), where
// building a QJsonObject first costs more than the writing. The caller gives an object's keys in
// QJsonObject's order (sorted).
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

class JsonText {
public:
    JsonText() { m_text.reserve(512); }

    // key null for the document itself or an element of an array.
    void beginObject(const char* key = nullptr);
    void endObject();
    void beginArray(const char* key);
    void endArray();
    // Values; key null for an element of an array.
    void string(const char* key, const QString& value);
    void latin1(const char* key, const QByteArray& value);  // text known to be plain ASCII or Latin-1
    void integer(const char* key, qint64 value);
    void number(const char* key, double value);
    void boolean(const char* key, bool value);
    void time(const char* key, const QDateTime& value);  // "" for an invalid time
    void strings(const char* key, const QStringList& values);

    const QByteArray& text() const { return m_text; }

    // The ISO 8601 text of t in UTC with milliseconds, as Qt::ISODateWithMs writes it ("" when
    // invalid).
    static QString isoTime(const QDateTime& t);

private:
    void name(const char* key);
    void quoted(const QString& value);

    QByteArray m_text;
    bool m_first = true;  // no value yet in the object or array being written
};
