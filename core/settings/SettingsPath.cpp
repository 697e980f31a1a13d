#include "core/settings/SettingsPath.h"

#include "core/base/RegularFile.h"
#include "core/base/UserFolders.h"
#include "core/settings/FileMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

namespace {

QMutex g_mutex;
QString g_override;
QString g_kept;
QString g_shippedFor;  // the file in use g_shipped was worked out for
QString g_shipped;

QString executableDir()
{
    // applicationDirPath needs an application object; before there is one, the kernel's link to
    // the running binary gives the folder.
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

QString userCopyPath() { return userConfigFolder() + QStringLiteral("/lucebox/Settings.ini"); }

// Where the shipped file lies: beside the program, or where the package installs it.
QStringList shippedCandidates(const QString& dir)
{
    return {dir + QStringLiteral("/Settings.ini"), dir + QStringLiteral("/../share/lucebox/Settings.ini")};
}

QString workOutPath()
{
    const QString dir = executableDir();
    const QString beside = dir + QStringLiteral("/Settings.ini");
    const QFileInfo besideInfo(beside);
    if (besideInfo.exists() && besideInfo.isWritable()) return beside;

    const QString user = userCopyPath();
    if (QFileInfo::exists(user)) return user;

    // First start of an installed program: copy the shipped file for this user.
    for (const QString& source : shippedCandidates(dir)) {
        if (!QFileInfo::exists(source)) continue;
        QDir().mkpath(QFileInfo(user).absolutePath());
        if (QFile::copy(source, user)) {
            QFile::setPermissions(user, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
            return user;
        }
    }
    // Nothing to copy: a missing file reads as defaults, and writes create the user's file.
    return besideInfo.exists() ? beside : user;
}

}  // namespace

QString settingsPath()
{
    QMutexLocker lock(&g_mutex);
    if (!g_override.isEmpty()) return g_override;
    if (g_kept.isEmpty()) g_kept = workOutPath();
    return g_kept;
}

QString shippedSettingsPath()
{
    // Worked out once for the file in use (it is asked for each text that file lacks).
    const QString inUse = QFileInfo(settingsPath()).absoluteFilePath();
    QMutexLocker lock(&g_mutex);
    if (g_shippedFor == inUse) return g_shipped;
    g_shippedFor = inUse;
    g_shipped.clear();
    for (const QString& candidate : shippedCandidates(executableDir())) {
        const QFileInfo info(candidate);
        if (!info.exists()) continue;
        if (info.absoluteFilePath() != inUse) g_shipped = info.absoluteFilePath();
        break;
    }
    return g_shipped;
}

void setSettingsPathOverride(const QString& path)
{
    QMutexLocker lock(&g_mutex);
    // Made absolute so that a later change of working directory does not point it at another file.
    g_override = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    g_kept.clear();
}

SettingsOption findSettingsOption(const QStringList& arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--settings")) return {i, i + 1 < arguments.size() ? 2 : 1, arguments.value(i + 1)};
        if (a.startsWith(QLatin1String("--settings="))) return {i, 1, a.mid(11)};
    }
    return {};
}

bool takeSettingsOption(QStringList& arguments, UserMessage* why)
{
    const SettingsOption option = findSettingsOption(arguments);
    if (option.index < 0) return true;
    if (option.length == 1 && arguments[option.index] == QLatin1String("--settings")) {
        if (why) *why = UserMessage(MessageKey::SettingsOptionNoFile);
        return false;
    }
    // A file that is there must be one that can be read (a FIFO would hold every lookup); one that
    // is not there yet is made by the first setting stored.
    FileFault fault;
    if (QFileInfo::exists(option.file) && !checkRegularFile(option.file, &fault)) {
        if (why) *why = fileMessage(MessageKey::SettingsFileNotRead, {option.file}, fault);
        return false;
    }
    setSettingsPathOverride(option.file);
    arguments.remove(option.index, option.length);
    return true;
}
