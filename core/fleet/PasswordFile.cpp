/*
 * Takes the password from at most the first 4096 bytes of a regular file; a failed open or an
 * empty result is told through why, and readability by others through warning.
 */
#include "core/fleet/PasswordFile.h"

#include "core/base/RegularFile.h"
#include "core/settings/FileMessages.h"

#include <QByteArray>
#include <QList>

#include <sys/stat.h>
#include <unistd.h>

QString readPasswordFile(const QString& path, UserMessage* why, std::optional<UserMessage>* warning)
{
    FileFault fault;
    const int fd = openRegularFile(path, &fault);
    if (fd < 0) {
        if (why) *why = fileMessage(MessageKey::PasswordFileNotRead, {path}, fault);
        return QString();
    }
    struct stat st;
    // Asked of the open descriptor, so the mode belongs to the very file that is read.
    if (::fstat(fd, &st) == 0 && (st.st_mode & S_IROTH) && warning)
        *warning = UserMessage(MessageKey::PasswordFileOpen, {path});
    QByteArray first(4096, '\0');
    const ssize_t n = ::read(fd, first.data(), size_t(first.size()));
    ::close(fd);
    // A failed read (n is -1) leaves no bytes, so it ends as an empty password.
    first.resize(n > 0 ? qsizetype(n) : 0);
    QString password = QString::fromUtf8(first.split('\n').value(0)).trimmed();
    first.fill('\0');
    if (password.isEmpty() && why) *why = UserMessage(MessageKey::PasswordFileEmpty, {path});
    return password;
}
