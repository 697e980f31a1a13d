#include "core/base/BoundedRead.h"

#include "core/base/RegularFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

QString sizeLimitText(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) return QStringLiteral("%1 MiB").arg(bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0) return QStringLiteral("%1 KiB").arg(bytes >> 10);
    return QStringLiteral("%1 bytes").arg(bytes);
}

bool readBoundedFile(const QString& path, qint64 limit, QByteArray& data, FileFault* fault, bool noFollow)
{
    const auto fail = [fault](FileFault f) {
        if (fault) *fault = f;
        return false;
    };
    const FileFault tooLarge{FileFault::TooLarge, 0, limit, path, QString()};
    FileFault opening;
    const int fd = openRegularFile(path, &opening, noFollow);
    if (fd < 0) return fail(opening);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(FileFault::system(EIO));
    }
    if (file.size() > limit) return fail(tooLarge);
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
        const ssize_t got = ::read(file.handle(), bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(FileFault::system(errno));
        if (got == 0) break;
        filled += got;
    }
    if (filled > limit) return fail(tooLarge);
    bytes.truncate(qsizetype(filled));
    data = std::move(bytes);
    return true;
}
