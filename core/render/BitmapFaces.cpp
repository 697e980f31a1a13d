#include "core/render/BitmapFaces.h"

#include <QFile>
#include <QFontDatabase>

#include <mutex>

namespace {

struct Strike {
    const char* family;
    const char* path;
};

// The strikes of 12 and 16 pixels; the others are of no use to a sign.
constexpr Strike kStrikes[] = {
    {"WenQuanYi Bitmap Song", "/usr/share/fonts/X11/misc/wenquanyi_9pt.pcf"},   // 12 pixels
    {"WenQuanYi Bitmap Song", "/usr/share/fonts/X11/misc/wenquanyi_12pt.pcf"},  // 16 pixels
    {"Biwidth", "/usr/share/fonts/X11/misc/b12.pcf.gz"},
    {"Biwidth", "/usr/share/fonts/X11/misc/b16.pcf.gz"},
};

}  // namespace

void registerBitmapFaces()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A family fontconfig already offers (a system that accepts bitmap faces) is left to it:
        // adding the file again would list the face twice.
        const QStringList known = QFontDatabase::families();
        for (const Strike& strike : kStrikes)
            if (!known.contains(QLatin1String(strike.family)) && QFile::exists(QLatin1String(strike.path)))
                QFontDatabase::addApplicationFont(QLatin1String(strike.path));
    });
}
