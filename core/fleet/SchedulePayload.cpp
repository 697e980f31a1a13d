/*
 * Packs a schedule with the images it refers to, and unpacks it into a schedule whose entries can
 * all be looked up by hash. Decoding checks the envelope, then the schedule, then each entry's
 * image, and stops at the first failure. Images are judged by decodeImagePayload(), so the rules
 * for a single image hold here too.
 */
#include "core/fleet/SchedulePayload.h"

#include <QJsonDocument>

QByteArray encodeSchedulePayload(const QJsonObject& schedule, const QList<QByteArray>& codes,
                                 const QDateTime& published)
{
    QJsonObject images;
    // The key is the hash of the bytes, so the same image given twice takes one place in the
    // envelope.
    for (const QByteArray& code : codes)
        images[QString::fromLatin1(sha256Hex(code))] = QString::fromLatin1(code.toBase64());
    QJsonObject o;
    o[QStringLiteral("format")] = QLatin1String(kScheduleFormat);
    o[QStringLiteral("published")] = published.toUTC().toString(Qt::ISODateWithMs);
    o[QStringLiteral("schedule")] = schedule;
    o[QStringLiteral("images")] = images;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool decodeSchedulePayload(const QByteArray& payload, SchedulePayload& out, QString* why)
{
    auto refuse = [why](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    if (payload.size() > kLargestSchedulePayload)
        return refuse(QStringLiteral("a payload of %1 bytes is more than a schedule can be").arg(payload.size()));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    if (!doc.isObject()) return refuse(QStringLiteral("the envelope is not JSON: %1").arg(error.errorString()));
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("format")).toString() != QLatin1String(kScheduleFormat))
        return refuse(QStringLiteral("the envelope's format is not %1").arg(QLatin1String(kScheduleFormat)));
    SchedulePayload p;
    // An unreadable time stays invalid through toUTC(), so the test after it still catches it.
    p.published = QDateTime::fromString(o.value(QStringLiteral("published")).toString(), Qt::ISODateWithMs).toUTC();
    if (!p.published.isValid()) return refuse(QStringLiteral("the envelope says no valid publishing time"));
    QList<ScheduleFault> faults;
    p.schedule =
        parseSchedule(QJsonDocument(o.value(QStringLiteral("schedule")).toObject()).toJson(), QString(), faults);
    if (!faults.isEmpty()) return refuse(QStringLiteral("the schedule: %1").arg(faults.first().text));
    const QJsonObject images = o.value(QStringLiteral("images")).toObject();
    // The entries drive the loop: an image that no entry names is neither decoded nor reported.
    for (const ScheduleEntry& e : p.schedule.entries) {
        // Entries may share an image; it is decoded and checked for the first of them only.
        if (p.images.contains(e.content)) continue;
        if (!e.isImage || !images.contains(e.content))
            return refuse(QStringLiteral("the entry %1 names no image that travels with it").arg(e.name));
        const auto code = QByteArray::fromBase64Encoding(images.value(e.content).toString().toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
        ImagePayload image;
        QString reason;
        // The Base64 result is tested before it is dereferenced. A bare code.bin has no time of
        // its own, so it takes the schedule's.
        if (!code || !decodeImagePayload(*code, p.published, image, &reason))
            return refuse(
                QStringLiteral("the image of %1: %2").arg(e.name, code ? reason : QStringLiteral("not Base64")));
        // Compares the hash computed from the decoded bytes with the key, so two images swapped
        // under each other's keys are refused.
        if (QString::fromLatin1(image.sha256) != e.content)
            return refuse(QStringLiteral("the image of %1 is not the one its SHA-256 names").arg(e.name));
        p.images.insert(e.content, image);
    }
    // Reached only when every entry has its image in p.images; on failure the caller's value stays
    // unchanged.
    out = p;
    return true;
}
