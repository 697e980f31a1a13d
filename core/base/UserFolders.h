#pragma once
// The user's own folders for the program's files, as the XDG base directories name them: the
// variable where it is set, else its default under the home folder.
#include <QString>

// XDG_CONFIG_HOME, or ~/.config.
QString userConfigFolder();
// XDG_CACHE_HOME, or ~/.cache.
QString userCacheFolder();
