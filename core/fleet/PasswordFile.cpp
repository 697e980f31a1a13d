#include "core/fleet/PasswordFile.h"

#include "core/base/RegularFile.h"

#include <QByteArray>
#include <QList>

#include <sys/stat.h>
#include <unistd.h>

QString readPasswordFile(const QString& path, QString* why, QString* warning)
{
    QString reason;
    const int fd = openRegularFile(path, &reason);
    if (fd < 0) {
        if (why) *why = QStringLiteral("the password file %1 cannot be read: %2").arg(path, reason);
        return QString();
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && (st.st_mode & S_IROTH) && warning)
        *warning = QStringLiteral("the password file %1 may be read by every user (chmod o-r it)").arg(path);
    QByteArray first(4096, '\0');
    const ssize_t n = ::read(fd, first.data(), size_t(first.size()));
    ::close(fd);
    first.resize(n > 0 ? qsizetype(n) : 0);
    QString password = QString::fromUtf8(first.split('\n').value(0)).trimmed();
    first.fill('\0');
    if (password.isEmpty() && why) *why = QStringLiteral("the password file %1 holds no password").arg(path);
    return password;
}
