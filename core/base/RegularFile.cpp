#include "core/base/RegularFile.h"

#include "core/base/SystemReason.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int openRegularFile(const QString& path, QString* why, bool noFollow)
{
    // O_NONBLOCK makes the open of a FIFO return at once; a regular file ignores it.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (noFollow ? O_NOFOLLOW : 0));
    if (fd < 0) {
        if (why) *why = errno == ELOOP && noFollow ? QStringLiteral("it is a symbolic link") : systemReason(errno);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        if (why) *why = systemReason(error);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (why) *why = S_ISDIR(st.st_mode) ? systemReason(EISDIR) : QStringLiteral("it is not a regular file");
        return -1;
    }
    // Reads of the file wait for the disk as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool checkRegularFile(const QString& path, QString* why)
{
    const int fd = openRegularFile(path, why);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}
