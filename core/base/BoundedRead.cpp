#include "core/base/BoundedRead.h"

#include "core/base/RegularFile.h"

#include <QFile>

#include <unistd.h>

#include <algorithm>

QString sizeLimitText(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) return QStringLiteral("%1 MiB").arg(bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0) return QStringLiteral("%1 KiB").arg(bytes >> 10);
    return QStringLiteral("%1 bytes").arg(bytes);
}

bool readBoundedFile(const QString& path, qint64 limit, const QString& what, QByteArray& data, QString* why,
                     bool* tooLarge, bool noFollow)
{
    if (tooLarge) *tooLarge = false;
    const auto refuse = [&] {
        if (tooLarge) *tooLarge = true;
        if (why) *why = QStringLiteral("it is larger than %1, the most %2 may be").arg(sizeLimitText(limit), what);
        return false;
    };
    const int fd = openRegularFile(path, why, noFollow);
    if (fd < 0) return false;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (why) *why = file.errorString();
        return false;
    }
    if (file.size() > limit) return refuse();
    // Room for the size the file says it has, and more as more comes (a file that grows meanwhile,
    // one of /proc that says no size), up to one byte past the limit: a small file does not cost
    // the limit in memory.
    const qint64 most = limit + 1;
    QByteArray bytes(qsizetype(std::min<qint64>(std::max<qint64>(file.size() + 1, 4096), most)), Qt::Uninitialized);
    qint64 filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled >= most) break;
            bytes.resize(qsizetype(std::min<qint64>(filled * 2, most)));
        }
        const qint64 got = file.read(bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (why) *why = file.errorString();
            return false;
        }
        if (got == 0) break;
        filled += got;
    }
    if (filled > limit) return refuse();
    bytes.truncate(qsizetype(filled));
    data = std::move(bytes);
    return true;
}
