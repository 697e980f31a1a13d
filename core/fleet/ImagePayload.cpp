/*
 * Wraps a sign image in its JSON envelope and reads it back. Decoding brings both accepted forms,
 * envelope and bare bytes, to the same code, hash and time, then runs one image parse over the
 * result. The hash is computed from the bytes received, so later comparisons never rest on what
 * the sender claimed.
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

bool decodeImagePayload(const QByteArray& payload, const QDateTime& arrivedAt, ImagePayload& out, QString* why)
{
    auto refuse = [why](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    // The limit is 1402197 bytes: 1 MiB of code takes 1398104 characters in Base64, which leaves
    // 4093 for the other fields.
    if (payload.size() > kLargestImagePayload)
        return refuse(QStringLiteral("a payload of %1 bytes is more than an image can be").arg(payload.size()));
    ImagePayload p;
    // The first byte alone picks the form, so a payload that starts with '{' is never tried as a
    // bare image, even when its JSON is broken.
    if (payload.startsWith('{')) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
        if (!doc.isObject()) return refuse(QStringLiteral("the envelope is not JSON: %1").arg(error.errorString()));
        const QJsonObject o = doc.object();
        if (o.value(QStringLiteral("format")).toString() != QLatin1String(kImageFormat))
            return refuse(QStringLiteral("the envelope's format is not %1").arg(QLatin1String(kImageFormat)));
        p.published = QDateTime::fromString(o.value(QStringLiteral("published")).toString(), Qt::ISODateWithMs);
        if (!p.published.isValid()) return refuse(QStringLiteral("the envelope says no valid publishing time"));
        const auto decoded = QByteArray::fromBase64Encoding(o.value(QStringLiteral("image")).toString().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return refuse(QStringLiteral("the envelope's image is not Base64"));
        p.code = *decoded;
        p.sha256 = sha256Hex(p.code);
        const QString said = o.value(QStringLiteral("sha256")).toString();
        // The envelope's hash is optional, but one that is given must match in lower case, as
        // toHex() writes it.
        if (!said.isEmpty() && said.toLatin1() != p.sha256)
            return refuse(QStringLiteral("the image's SHA-256 is not the one the envelope names"));
    } else {
        p.code = payload;
        p.sha256 = sha256Hex(p.code);
        p.published = arrivedAt;
    }
    QString reason;
    if (!parseExportFile(p.code, p.image, &reason)) return refuse(QStringLiteral("not a sign image: %1").arg(reason));
    p.published = p.published.toUTC();
    // Assigned only after every check has passed, so a refused payload leaves the caller's value
    // as it was.
    out = p;
    return true;
}
