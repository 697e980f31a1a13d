#include "core/link/DisplayRegistry.h"

#include "core/base/SystemReason.h"

#include "core/base/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QByteArray encodedPath(const QString& path) { return QFile::encodeName(path); }

QString lockPathFor(const QString& folder, const QString& name)
{
    return folder + QStringLiteral("/.") + name + QStringLiteral(".lock");
}

// One level of the folder: a real directory of this user's, closed to others. A folder of ours
// that others may read is closed; anything else is refused.
std::optional<UserMessage> checkLevel(const QString& path, bool create)
{
    const QByteArray native = encodedPath(path);
    auto withReason = [](MessageKey key, const QString& p) {
        UserMessage m(key, {p}, systemReason(errno));
        m.detailKey = systemReasonKey(errno);
        return m;
    };
    if (create && ::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return withReason(MessageKey::RegistryNotMade, path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        if (errno == ENOENT && !create) return UserMessage(MessageKey::RegistryMissing, {path});
        return withReason(MessageKey::RegistryUnreadable, path);
    }
    if (S_ISLNK(st.st_mode)) return UserMessage(MessageKey::RegistryIsLink, {path});
    if (!S_ISDIR(st.st_mode)) return UserMessage(MessageKey::RegistryNotFolder, {path});
    if (st.st_uid != ::geteuid()) return UserMessage(MessageKey::RegistryOthers, {path});
    if ((st.st_mode & 07777) != 0700) {
        if (!create || ::chmod(native.constData(), 0700) != 0)
            return UserMessage(MessageKey::RegistryOpen,
                               {path, QStringLiteral("%1").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'))});
    }
    return std::nullopt;
}

// The levels that must pass the check: the program's folder and the ports folder in it.
QStringList levels()
{
    const QString ports = simulatedDisplaysFolder();
    return {QFileInfo(ports).path(), ports};
}

// Whether a display holds the lock of this name. When none does, the link is stale (left by a
// display that was killed: its terminal may belong to someone else by now) and goes, together
// with its lock file, while this holds the lock, so no display can take the name meanwhile.
bool isLiveOrRemoveStale(const QString& folder, const QString& name)
{
    const QString lockPath = lockPathFor(folder, name);
    const int fd = ::open(encodedPath(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return true;
    }
    QFile::remove(folder + u'/' + name);
    QFile::remove(lockPath);
    ::close(fd);
    return false;
}

// The link's target is a pseudo-terminal that belongs to this user.
bool pointsToOwnTerminal(const QString& link)
{
    struct stat st;
    if (::stat(encodedPath(link).constData(), &st) != 0) return false;
    return S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143 && st.st_uid == ::geteuid();
}

}  // namespace

namespace {

// The shared temporary folder's place for this user, TMPDIR/lucebox-UID.
QString temporaryBase() { return QStringLiteral("%1/lucebox-%2").arg(QDir::tempPath()).arg(::geteuid()); }

// The private fallback, XDG_CACHE_HOME/lucebox/ports (or ~/.cache/lucebox/ports).
QString cacheFolder() { return userCacheFolder() + QStringLiteral("/lucebox/ports"); }

// Whether TMPDIR/lucebox-UID can be ours: it is not there yet, or it is a real folder of ours.
// Anyone can create that name first; then it is not used at all.
bool temporaryBaseIsUsable()
{
    struct stat st;
    if (::lstat(encodedPath(temporaryBase()).constData(), &st) != 0) return errno == ENOENT;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// Every folder a display of this user may have registered in: these hold only live displays'
// links to this user's terminals, whatever else is planted there.
QStringList registrationFolders()
{
    QStringList folders;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) folders << runtime + QStringLiteral("/lucebox/ports");
    folders << temporaryBase() + QStringLiteral("/ports") << QStringLiteral("/tmp/lucebox-%1/ports").arg(::geteuid())
            << cacheFolder();
    for (QString& folder : folders) folder = QDir::cleanPath(folder);
    folders.removeDuplicates();
    return folders;
}

// Whether a display holds the lock of this name (nothing is created or removed).
bool holdsLock(const QString& folder, const QString& name)
{
    const int fd = ::open(encodedPath(lockPathFor(folder, name)).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool live = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return live;
}

}  // namespace

QString simulatedDisplaysFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) return runtime + QStringLiteral("/lucebox/ports");
    if (temporaryBaseIsUsable()) return temporaryBase() + QStringLiteral("/ports");
    return cacheFolder();
}

std::optional<UserMessage> registrationFolderNote()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") || temporaryBaseIsUsable()) return std::nullopt;
    return UserMessage(MessageKey::RegistryElsewhere, {temporaryBase(), cacheFolder()});
}

std::optional<UserMessage> refuseUnsafeRegisteredPort(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = QDir::cleanPath(info.absolutePath());
    if (!registrationFolders().contains(folder)) return std::nullopt;
    const QString name = info.fileName();
    for (const QString& level : {QFileInfo(folder).path(), folder})
        if (const std::optional<UserMessage> why = checkLevel(level, false)) {
            UserMessage refusal(MessageKey::RegistryNotOwn, {path});
            refusal.notes.push_back(*why);
            return refusal;
        }
    if (!info.isSymLink() || !holdsLock(folder, name)) return UserMessage(MessageKey::RegistryNotRunning, {path});
    if (!pointsToOwnTerminal(path)) return UserMessage(MessageKey::RegistryNotPty, {path});
    return std::nullopt;
}

std::optional<UserMessage> prepareRegistrationFolder()
{
    // The private fallback lies in the user's cache, which may not exist yet.
    if (simulatedDisplaysFolder() == cacheFolder()) QDir().mkpath(QFileInfo(QFileInfo(cacheFolder()).path()).path());
    for (const QString& level : levels())
        if (std::optional<UserMessage> why = checkLevel(level, true)) return why;
    return std::nullopt;
}

std::optional<UserMessage> checkRegistrationFolder()
{
    for (const QString& level : levels())
        if (std::optional<UserMessage> why = checkLevel(level, false)) return why;
    return std::nullopt;
}

QList<RegisteredDisplay> registeredDisplays()
{
    QList<RegisteredDisplay> displays;
    if (checkRegistrationFolder()) return displays;
    const QString folder = simulatedDisplaysFolder();
    const QDir dir(folder);
    for (const QFileInfo& link : dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!link.isSymLink()) continue;
        const QString name = link.fileName();
        if (!isLiveOrRemoveStale(folder, name)) continue;
        if (!pointsToOwnTerminal(link.absoluteFilePath())) continue;
        displays.append({name, link.absoluteFilePath()});
    }
    return displays;
}

DisplayRegistration::~DisplayRegistration() { unregisterDisplay(); }

bool DisplayRegistration::registerDisplay(const QString& name, const QString& devicePath, UserMessage* why)
{
    unregisterDisplay();
    if (std::optional<UserMessage> refusal = prepareRegistrationFolder()) {
        if (why) *why = *refusal;
        return false;
    }
    const QString folder = simulatedDisplaysFolder();
    QString base = name;
    base.replace(u'/', u'-');
    if (base.startsWith(u'.')) base[0] = u'_';  // a name never hides itself
    for (int n = 1; n < 100; ++n) {
        const QString candidate = n == 1 ? base : QStringLiteral("%1 %2").arg(base).arg(n);
        const QString lockPath = lockPathFor(folder, candidate);
        const int fd = ::open(encodedPath(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {  // a live display has this name
            ::close(fd);
            continue;
        }
        // The name is ours now; a link left by a killed display goes.
        const QString link = folder + u'/' + candidate;
        QFile::remove(link);
        if (!QFile::link(devicePath, link)) {
            ::close(fd);
            continue;
        }
        m_linkPath = link;
        m_lockPath = lockPath;
        m_name = candidate;
        m_lockFd = fd;
        return true;
    }
    if (why) *why = UserMessage(MessageKey::RegistryNotRegistered, {base, folder});
    return false;
}

void DisplayRegistration::unregisterDisplay()
{
    if (m_lockFd < 0) return;
    QFile::remove(m_linkPath);
    QFile::remove(m_lockPath);
    ::close(m_lockFd);
    m_lockFd = -1;
    m_linkPath.clear();
    m_lockPath.clear();
    m_name.clear();
}
