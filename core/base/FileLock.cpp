#include "core/base/FileLock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

FileLock::FileLock(const QString& path, int waitMs)
{
    const QFileInfo info(path);
    const QString lockPath = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock");
    const int fd =
        ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        if (errno == ELOOP) m_failure = {FileFault::LockNotOurs, 0, 0, lockPath, QString()};
        return;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        m_failure = {FileFault::LockNotOurs, 0, 0, lockPath, QString()};
        return;
    }
    // Lock files made by earlier versions were open to all users.
    if (st.st_mode & 077) ::fchmod(fd, 0600);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        if (waited.elapsed() >= waitMs) {
            ::close(fd);
            m_failure = {FileFault::LockHeld, 0, waitMs, lockPath, QString()};
            return;
        }
        QThread::msleep(10);
    }
    ::close(fd);  // a file system without locks: no lock, as where no lock file can be made
}

FileLock::~FileLock()
{
    if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
}
