/*
 * Reads the environment anew at each call and falls back to a folder under the home directory; a
 * variable set to nothing counts as unset.
 */
#include "core/base/UserFolders.h"

#include <QDir>

namespace {

QString xdgFolder(const char* variable, const QString& underHome)
{
    const QString set = qEnvironmentVariable(variable);
    return set.isEmpty() ? QDir::homePath() + u'/' + underHome : set;
}

}  // namespace

QString userConfigFolder() { return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")); }

QString userCacheFolder() { return xdgFolder("XDG_CACHE_HOME", QStringLiteral(".cache")); }
