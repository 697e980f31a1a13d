/*
 * Turns a message into a JSON object and back through two mirrored functions, each calling itself
 * for the notes, so notes may hold notes of their own. Empty optional fields are left out when
 * writing, and an absent field reads back as empty.
 */
#include "core/settings/MessageJson.h"

#include <QJsonArray>

QJsonObject messageToJson(const UserMessage& message)
{
    QJsonObject o;
    o[QStringLiteral("key")] = keyName(message.key);
    o[QStringLiteral("arguments")] = QJsonArray::fromStringList(message.arguments);
    if (!message.detail.isEmpty()) o[QStringLiteral("detail")] = message.detail;
    if (!message.detailKey.isEmpty()) o[QStringLiteral("detailKey")] = message.detailKey;
    if (!message.notes.empty()) {
        QJsonArray notes;
        for (const UserMessage& note : message.notes) notes.append(messageToJson(note));
        o[QStringLiteral("notes")] = notes;
    }
    return o;
}

std::optional<UserMessage> messageFromJson(const QJsonObject& json)
{
    const QString name = json.value(QStringLiteral("key")).toString();
    // The name is compared with each catalogue key's name in turn, so it must match exactly.
    for (MessageKey key : allMessageKeys()) {
        if (keyName(key) != name) continue;
        UserMessage m(key);
        for (const QJsonValue& v : json.value(QStringLiteral("arguments")).toArray()) m.arguments << v.toString();
        m.detail = json.value(QStringLiteral("detail")).toString();
        m.detailKey = json.value(QStringLiteral("detailKey")).toString();
        // A note whose key is unknown is dropped alone; the message and its other notes still come
        // through.
        for (const QJsonValue& v : json.value(QStringLiteral("notes")).toArray())
            if (const std::optional<UserMessage> note = messageFromJson(v.toObject())) m.notes.push_back(*note);
        return m;
    }
    return std::nullopt;
}
