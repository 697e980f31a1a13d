/*
 * Builds and reads the JSON envelope that carries a schedule together with its images. On the way
 * out, schedulePayloadOf obtains the code of each entry, rewrites the entry to name it by SHA-256
 * and passes everything to encodeSchedulePayload. On the way in, decodeSchedulePayload checks
 * size, format, time, schedule and images in that order and stops at the first fault. The SHA-256
 * ties the two halves together: it is an entry's content and also the key its image is stored
 * under.
 */
#include "core/fleet/SchedulePayload.h"

#include <QJsonArray>

#include <QJsonDocument>

QByteArray encodeSchedulePayload(const QJsonObject& schedule, const QList<QByteArray>& codes,
                                 const QDateTime& published)
{
    QJsonObject images;
    // Keyed by hash, so three entries that share one code.bin add a single copy to the envelope.
    for (const QByteArray& code : codes)
        images[QString::fromLatin1(sha256Hex(code))] = QString::fromLatin1(code.toBase64());
    QJsonObject o;
    o[QStringLiteral("format")] = QLatin1String(kScheduleFormat);
    o[QStringLiteral("published")] = published.toUTC().toString(Qt::ISODateWithMs);
    o[QStringLiteral("schedule")] = schedule;
    o[QStringLiteral("images")] = images;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool decodeSchedulePayload(const QByteArray& payload, SchedulePayload& out, UserMessage* why)
{
    auto refuse = [why](UserMessage reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    auto withNote = [](UserMessage message, const UserMessage& note) {
        message.notes.push_back(note);
        return message;
    };
    // Checked before parsing, so an oversized payload costs no JSON tree.
    if (payload.size() > kLargestSchedulePayload)
        return refuse(UserMessage(MessageKey::PayloadTooLarge,
                                  {QString::number(payload.size()), QString::number(kLargestSchedulePayload)}));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    if (!doc.isObject()) return refuse(UserMessage(MessageKey::EnvelopeNotJson, {error.errorString()}));
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("format")).toString() != QLatin1String(kScheduleFormat))
        return refuse(UserMessage(MessageKey::EnvelopeFormat, {QLatin1String(kScheduleFormat)}));
    SchedulePayload p;
    // A missing or malformed time gives an invalid QDateTime, which the next line refuses.
    p.published = QDateTime::fromString(o.value(QStringLiteral("published")).toString(), Qt::ISODateWithMs).toUTC();
    if (!p.published.isValid()) return refuse(UserMessage(MessageKey::EnvelopeNoTime));
    QList<ScheduleFault> faults;
    // parseSchedule takes bytes, so the nested object is written out again for it; a missing
    // "schedule" reaches it as an empty object.
    p.schedule =
        parseSchedule(QJsonDocument(o.value(QStringLiteral("schedule")).toObject()).toJson(), QString(), faults);
    if (!faults.isEmpty()) return refuse(withNote(UserMessage(MessageKey::PayloadSchedule), faults.first().message));
    const QJsonObject images = o.value(QStringLiteral("images")).toObject();
    for (const ScheduleEntry& e : p.schedule.entries) {
        // An image shared by several entries is decoded and checked once.
        if (p.images.contains(e.content)) continue;
        if (!e.isImage || !images.contains(e.content)) return refuse(UserMessage(MessageKey::PayloadNoImage, {e.name}));
        const auto code = QByteArray::fromBase64Encoding(images.value(e.content).toString().toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
        ImagePayload image;
        // This reason stands when the base64 step fails, because decodeImagePayload is then not
        // called; otherwise that call may replace it with its own.
        UserMessage reason(MessageKey::EnvelopeNotBase64);
        if (!code || !decodeImagePayload(*code, p.published, image, &reason))
            return refuse(withNote(UserMessage(MessageKey::PayloadEntryImage, {e.name}), reason));
        // The image must hash to the name it was sent under, or the entry would show something
        // other than what it asks for.
        if (QString::fromLatin1(image.sha256) != e.content)
            return refuse(withNote(UserMessage(MessageKey::PayloadEntryImage, {e.name}),
                                   UserMessage(MessageKey::EnvelopeShaMismatch)));
        p.images.insert(e.content, image);
    }
    // Assigned only here, so a refused payload leaves out as it was.
    out = p;
    return true;
}

int schedulePayloadOf(const QJsonObject& schedule, const EntryCode& codeOf, const QDateTime& published,
                      QByteArray& payload, UserMessage* why)
{
    // A copy is edited; the caller's schedule keeps its "project" members.
    QJsonObject file = schedule;
    QJsonArray entries = file.value(QStringLiteral("entries")).toArray();
    QList<QByteArray> codes;
    for (int i = 0; i < entries.size(); ++i) {
        QByteArray code;
        // Stops at the first entry that has no code: if the third fails, 2 is returned and payload
        // is untouched.
        if (!codeOf(i, code, why)) return i;
        codes << code;
        QJsonObject entry = entries[i].toObject();
        // An "image" already there is overwritten by the next line, so the entry ends up with one
        // reference, the hash.
        entry.remove(QStringLiteral("project"));
        entry[QStringLiteral("image")] = QString::fromLatin1(sha256Hex(code));
        // entry is a copy of the array's element and has to be stored back.
        entries[i] = entry;
    }
    file[QStringLiteral("entries")] = entries;
    payload = encodeSchedulePayload(file, codes, published);
    return -1;
}
