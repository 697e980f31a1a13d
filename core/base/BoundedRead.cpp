#include "core/base/BoundedRead.h"

#include <QFile>

QString sizeLimitText(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) return QStringLiteral("%1 MiB").arg(bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0) return QStringLiteral("%1 KiB").arg(bytes >> 10);
    return QStringLiteral("%1 bytes").arg(bytes);
}

bool readBoundedFile(const QString& path, qint64 limit, const QString& what, QByteArray& data, QString* why,
                     bool* tooLarge)
{
    if (tooLarge) *tooLarge = false;
    const auto refuse = [&] {
        if (tooLarge) *tooLarge = true;
        if (why) *why = QStringLiteral("it is larger than %1, the most %2 may be").arg(sizeLimitText(limit), what);
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why) *why = file.errorString();
        return false;
    }
    if (!file.isSequential() && file.size() > limit) return refuse();
    data = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) {
        if (why) *why = file.errorString();
        return false;
    }
    if (data.size() > limit) {
        data.clear();
        return refuse();
    }
    return true;
}
