/*
 * Turns image bytes into a JSON envelope and reads payloads back. Both directions use sha256Hex,
 * so the digest written and the digest compared are the same lowercase hex text. Decoding takes
 * the bytes from an envelope or from the bare payload, then sends both through one common parse of
 * the image.
 */
#include "core/fleet/ImagePayload.h"

#include "core/sign/ExportFile.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

QByteArray sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray encodeImagePayload(const QByteArray& code, const QDateTime& published)
{
    QJsonObject o;
    o[QStringLiteral("format")] = QLatin1String(kImageFormat);
    o[QStringLiteral("published")] = published.toUTC().toString(Qt::ISODateWithMs);
    o[QStringLiteral("sha256")] = QString::fromLatin1(sha256Hex(code));
    o[QStringLiteral("image")] = QString::fromLatin1(code.toBase64());
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool decodeImagePayload(const QByteArray& payload, const QDateTime& arrivedAt, ImagePayload& out, UserMessage* why)
{
    auto refuse = [why](UserMessage reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    // Checked before any parsing, so an oversized payload costs no JSON or Base64 work. A payload
    // of exactly 1402197 bytes still passes.
    if (payload.size() > kLargestImagePayload)
        return refuse(UserMessage(MessageKey::PayloadTooLarge,
                                  {QString::number(payload.size()), QString::number(kLargestImagePayload)}));
    // Filled aside, so a refusal at any step leaves the caller's out as it was.
    ImagePayload p;
    // The first byte alone decides: a payload starting with '{' must be a valid envelope and is
    // not tried as a bare image afterwards.
    if (payload.startsWith('{')) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
        if (!doc.isObject()) return refuse(UserMessage(MessageKey::EnvelopeNotJson, {error.errorString()}));
        const QJsonObject o = doc.object();
        if (o.value(QStringLiteral("format")).toString() != QLatin1String(kImageFormat))
            return refuse(UserMessage(MessageKey::EnvelopeFormat, {QLatin1String(kImageFormat)}));
        p.published = QDateTime::fromString(o.value(QStringLiteral("published")).toString(), Qt::ISODateWithMs);
        if (!p.published.isValid()) return refuse(UserMessage(MessageKey::EnvelopeNoTime));
        const auto decoded = QByteArray::fromBase64Encoding(o.value(QStringLiteral("image")).toString().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return refuse(UserMessage(MessageKey::EnvelopeNotBase64));
        p.code = *decoded;
        p.sha256 = sha256Hex(p.code);
        const QString said = o.value(QStringLiteral("sha256")).toString();
        // The digest may be missing, but one that is given must match exactly; the same digest in
        // uppercase is refused.
        if (!said.isEmpty() && said.toLatin1() != p.sha256) return refuse(UserMessage(MessageKey::EnvelopeShaMismatch));
    } else {
        p.code = payload;
        p.sha256 = sha256Hex(p.code);
        p.published = arrivedAt;
    }
    UserMessage reason;
    if (!parseExportFile(p.code, p.image, &reason)) {
        UserMessage notImage(MessageKey::NotASignImage);
        notImage.notes.push_back(reason);
        return refuse(notImage);
    }
    // An envelope may give its time with another offset; in UTC it keeps the promise of the
    // published field.
    p.published = p.published.toUTC();
    out = p;
    return true;
}
