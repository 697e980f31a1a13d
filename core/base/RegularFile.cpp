/*
 * Opens a path without blocking, judges the opened descriptor rather than the name, and hands it
 * out only for a regular file; checkRegularFile is a trial run of the same open.
 */
#include "core/base/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int openRegularFile(const QString& path, FileFault* fault, bool noFollow)
{
    auto fail = [fault](FileFault f) {
        if (fault) *fault = f;
        return -1;
    };
    // O_NONBLOCK makes the open of a FIFO return at once; a regular file ignores it.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (noFollow ? O_NOFOLLOW : 0));
    // Without noFollow, ELOOP comes from links that lead in a circle or too deep, and stays a
    // system error.
    if (fd < 0)
        return fail(errno == ELOOP && noFollow ? FileFault{FileFault::IsLink, 0, 0, path, QString()}
                                               : FileFault::system(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // close may overwrite errno, so the reason fstat failed is kept first.
        const int error = errno;
        ::close(fd);
        return fail(FileFault::system(error));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        // A directory opens for reading without an error, so EISDIR has to be supplied here.
        return fail(S_ISDIR(st.st_mode) ? FileFault::system(EISDIR)
                                        : FileFault{FileFault::NotRegular, 0, 0, QString(), QString()});
    }
    // Reads of the file wait for the disk as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool checkRegularFile(const QString& path, FileFault* fault)
{
    const int fd = openRegularFile(path, fault);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}
