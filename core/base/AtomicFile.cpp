#include "core/base/AtomicFile.h"

#include "core/base/HelperThreads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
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

// Removes what writes to the named files of a folder left behind when they were killed: our
// hidden temporary files (".NAME.XXXXXX") of this user's, untouched for a minute (a write still
// running is younger). The folder is listed once for all the names.
void removeStaleTemporaries(const QDir& folder, const QSet<QString>& names)
{
    const int dir = ::open(native(folder.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    DIR* listing = ::fdopendir(dir);
    if (!listing) {
        ::close(dir);
        return;
    }
    const time_t aMinuteAgo = ::time(nullptr) - 60;
    while (const dirent* entry = ::readdir(listing)) {
        // ".NAME." and six characters, where NAME is one of the names.
        const std::size_t size = std::strlen(entry->d_name);
        if (size < 9 || entry->d_name[0] != '.' || entry->d_name[size - 7] != '.') continue;
        if (!names.contains(QFile::decodeName(QByteArray(entry->d_name + 1, qsizetype(size) - 8)))) continue;
        struct stat st;
        if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        if (st.st_mtime < aMinuteAgo) ::unlinkat(dir, entry->d_name, 0);
    }
    ::closedir(listing);
}

}  // namespace

namespace {

// The process's file mode mask, read without changing it: setting it to read it would, for that
// moment, give files other threads create (the agent's, a batch's own) every permission.
mode_t fileModeMask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok) return mode_t(value);
            }
    }
    const mode_t old = ::umask(0);  // without /proc, as every program must
    ::umask(old);
    return old;
}

// A new file's bytes in a temporary file beside the file it replaces, synced, not yet renamed.
struct Prepared {
    QByteArray temp;       // the temporary file
    QByteArray finalPath;  // the file it replaces
    QString folder;
};

// Writes data to a temporary file beside the target, syncs it and closes it; false with fault, and
// nothing left behind, when any step fails. Alone, it first removes the target's stale temporary
// files; in a batch the caller does that for all its files, and several of these run at once.
bool prepare(const QString& path, const QByteArray& data, LinkRule links, bool batched, mode_t mask, Prepared& out,
             FileFault* fault)
{
    // A folder that is a link another user planted in a shared folder is not written into.
    if (const FileFault refusal = unsafeLink(QFileInfo(path).absolutePath())) {
        if (fault) *fault = refusal;
        return false;
    }
    QString target = QFileInfo(path).absoluteFilePath();
    if (links == LinkRule::Follow && !resolveTarget(path, target, fault)) return false;
    const QFileInfo info(target);
    if (!batched) removeStaleTemporaries(info.absoluteDir(), {info.fileName()});
    out.finalPath = native(target);
    out.folder = info.absolutePath();
    out.temp = native(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));

    const int fd = ::mkostemp(out.temp.data(), O_CLOEXEC);
    if (fd < 0) {
        if (fault) *fault = FileFault::system(errno);
        return false;
    }
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(out.temp.constData());
        if (fault) *fault = FileFault::system(error);
        return false;
    };

    // The new file gets the old one's permissions, or the usual ones for a new file.
    struct stat old;
    mode_t mode;
    // (A link that is replaced gives no permissions: the new file gets the usual ones.)
    if (::lstat(out.finalPath.constData(), &old) == 0 && !S_ISLNK(old.st_mode)) {
        mode = old.st_mode & 07777;
    } else {
        mode = 0666 & ~mask;
    }
    // (mkostemp made it 0600 less the mask: often what it must be, as for the agent's records.)
    if (mode != (0600 & ~mask) && ::fchmod(fd, mode) != 0) return fail(errno);

    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n < 0 ? errno : ENOSPC);
        done += n;
    }
    // (In a batch only the data: the renames and the folders' syncs make the names durable.)
    if ((batched ? ::fdatasync(fd) : ::fsync(fd)) != 0) return fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(out.temp.constData());
        if (fault) *fault = FileFault::system(error);
        return false;
    }
    return true;
}

bool replace(const Prepared& p, FileFault* fault)
{
    if (::rename(p.temp.constData(), p.finalPath.constData()) == 0) return true;
    const int error = errno;
    ::unlink(p.temp.constData());
    if (fault) *fault = FileFault::system(error);
    return false;
}

// Prepares every file of a batch that is written (not removed), several at once: each waits for
// its sync, and syncs made together are committed together by the filesystem (about the cost of
// one sync of the whole filesystem, without waiting for what other programs wrote to it).
void prepareTogether(std::vector<FileWrite>& writes, LinkRule links, std::vector<Prepared>& prepared)
{
    std::vector<std::size_t> toWrite;
    for (std::size_t i = 0; i < writes.size(); ++i)
        if (!writes[i].remove) toWrite.push_back(i);
    const mode_t mask = fileModeMask();
    std::atomic<std::size_t> next{0};
    const std::function<void()> prepareSome = [&] {
        for (std::size_t n; (n = next.fetch_add(1)) < toWrite.size();) {
            FileWrite& w = writes[toWrite[n]];
            w.written = prepare(w.path, w.data, links, true, mask, prepared[toWrite[n]], &w.fault);
        }
    };
    if (toWrite.size() > 1) runAlongside(prepareSome);
    else prepareSome();
}

}  // namespace

bool writeFileAtomically(const QString& path, const QByteArray& data, FileFault* fault, LinkRule links)
{
    Prepared p;
    return prepare(path, data, links, false, fileModeMask(), p, fault) && replace(p, fault);
}

void writeFilesAtomically(std::vector<FileWrite>& writes, LinkRule links)
{
    QHash<QString, QSet<QString>> namesIn;  // by folder
    for (const FileWrite& w : writes) {
        const QFileInfo info(w.path);
        namesIn[info.absolutePath()].insert(info.fileName());
    }
    for (auto it = namesIn.constBegin(); it != namesIn.constEnd(); ++it) removeStaleTemporaries(QDir(it.key()), *it);
    std::vector<Prepared> prepared(writes.size());
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (!writes[i].remove) continue;
        // (A link is removed, not what it points to; nothing is removed through a folder that is a
        // link another user may have planted.)
        const QFileInfo info(writes[i].path);
        prepared[i].folder = info.absolutePath();
        if (const FileFault refusal = unsafeLink(prepared[i].folder)) {
            writes[i].fault = refusal;
            continue;
        }
        writes[i].written = ::unlink(native(info.absoluteFilePath()).constData()) == 0 || errno == ENOENT;
        if (!writes[i].written) writes[i].fault = FileFault::system(errno);
    }
    prepareTogether(writes, links, prepared);
    for (std::size_t i = 0; i < writes.size(); ++i)
        if (writes[i].written && !writes[i].remove) writes[i].written = replace(prepared[i], &writes[i].fault);
    // Each folder synced once, so that the renames and removals are on the disk too.
    std::vector<QString> folders;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (!writes[i].written || std::find(folders.begin(), folders.end(), prepared[i].folder) != folders.end())
            continue;
        folders.push_back(prepared[i].folder);
        const int fd = ::open(native(prepared[i].folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int error = fd < 0 || ::fsync(fd) != 0 ? errno : 0;
        if (fd >= 0) ::close(fd);
        if (!error) continue;
        for (std::size_t k = i; k < writes.size(); ++k)
            if (writes[k].written && prepared[k].folder == prepared[i].folder) {
                writes[k].written = false;
                writes[k].fault = FileFault::system(error);
            }
    }
}
