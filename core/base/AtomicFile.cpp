#include "core/base/AtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// Follows the links of path (each checked by the rule) to the file that is really written.
bool resolveTarget(const QString& path, QString& target, FileFault* fault)
{
    target = QFileInfo(path).absoluteFilePath();
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (::lstat(native(target).constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (const FileFault refusal = unsafeLink(target)) {
            if (fault) *fault = refusal;
            return false;
        }
        const QString next = QFileInfo(target).symLinkTarget();
        if (next.isEmpty()) break;
        target = next;
    }
    if (fault) *fault = FileFault::system(ELOOP);
    return false;
}

}  // namespace

FileFault unsafeLink(const QString& path)
{
    struct stat link;
    if (::lstat(native(path).constData(), &link) != 0 || !S_ISLNK(link.st_mode)) return {};
    struct stat folder;
    const QString dir = QFileInfo(path).absolutePath();
    if (::stat(native(dir).constData(), &folder) != 0) return {};
    if (link.st_uid == ::geteuid()) return {};
    const bool sharedFolder = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    const QString shownPath = QDir::toNativeSeparators(path), shownDir = QDir::toNativeSeparators(dir);
    if (sharedFolder) {
        if (link.st_uid == folder.st_uid) return {};
        return {FileFault::LinkInSharedFolder, 0, 0, shownPath, shownDir};
    }
    // Another user's folder: whoever may write in it may have planted the link.
    if (folder.st_uid == ::geteuid() || folder.st_uid == 0) return {};
    return {FileFault::LinkInOthersFolder, 0, 0, shownPath, shownDir};
}

namespace {

// Removes what writes to target left behind when they were killed: our hidden temporary files
// (".NAME.XXXXXX") of this user's, untouched for a minute (a write still running is younger).
void removeStaleTemporaries(const QFileInfo& target)
{
    const QString prefix = QStringLiteral(".") + target.fileName() + QStringLiteral(".");
    const QDir folder = target.absoluteDir();
    const QDateTime aMinuteAgo = QDateTime::currentDateTime().addSecs(-60);
    for (const QFileInfo& entry :
         folder.entryInfoList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden)) {
        if (entry.isSymLink() || !entry.fileName().startsWith(prefix) || entry.fileName().size() != prefix.size() + 6)
            continue;
        struct stat st;
        if (::lstat(native(entry.absoluteFilePath()).constData(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        if (entry.lastModified() < aMinuteAgo) ::unlink(native(entry.absoluteFilePath()).constData());
    }
}

}  // namespace

bool writeFileAtomically(const QString& path, const QByteArray& data, FileFault* fault, LinkRule links)
{
    // A folder that is a link another user planted in a shared folder is not written into.
    if (const FileFault refusal = unsafeLink(QFileInfo(path).absolutePath())) {
        if (fault) *fault = refusal;
        return false;
    }
    QString target = QFileInfo(path).absoluteFilePath();
    if (links == LinkRule::Follow && !resolveTarget(path, target, fault)) return false;
    const QFileInfo info(target);
    removeStaleTemporaries(info);
    const QByteArray finalPath = native(target);
    QByteArray temp = native(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));

    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        if (fault) *fault = FileFault::system(errno);
        return false;
    }
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temp.constData());
        if (fault) *fault = FileFault::system(error);
        return false;
    };

    // The new file gets the old one's permissions, or the usual ones for a new file.
    struct stat old;
    mode_t mode;
    // (A link that is replaced gives no permissions: the new file gets the usual ones.)
    if (::lstat(finalPath.constData(), &old) == 0 && !S_ISLNK(old.st_mode)) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0) return fail(errno);

    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n < 0 ? errno : ENOSPC);
        done += n;
    }
    if (::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        if (fault) *fault = FileFault::system(error);
        return false;
    }
    if (::rename(temp.constData(), finalPath.constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        if (fault) *fault = FileFault::system(error);
        return false;
    }
    return true;
}
