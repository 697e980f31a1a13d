#include "core/render/BitmapFaces.h"

#include <QFile>
#include <QFontDatabase>

#include <iterator>
#include <mutex>
#include <optional>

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

namespace {

// Adds the strikes of one family (all of ours: an empty family), once each.
void registerStrikes(const QString& family)
{
    static std::mutex mutex;
    static bool added[std::size(kStrikes)] = {};
    std::lock_guard<std::mutex> lock(mutex);
    std::optional<QStringList> known;  // asked only when a strike is still to be added
    for (std::size_t i = 0; i < std::size(kStrikes); ++i) {
        const Strike& strike = kStrikes[i];
        if (added[i] || (!family.isEmpty() && family != QLatin1String(strike.family))) continue;
        added[i] = true;
        // A family fontconfig already offers (a system that accepts bitmap faces) is left to it:
        // adding the file again would list the face twice.
        if (!known) known = QFontDatabase::families();
        if (!known->contains(QLatin1String(strike.family)) && QFile::exists(QLatin1String(strike.path)))
            QFontDatabase::addApplicationFont(QLatin1String(strike.path));
    }
}

}  // namespace

void registerBitmapFaces() { registerStrikes(QString()); }

void registerBitmapFace(const QString& family)
{
    // Most rows name other faces: they cost a comparison.
    for (const Strike& strike : kStrikes)
        if (family == QLatin1String(strike.family)) return registerStrikes(family);
}

bool bitmapFaceInstalled(const QString& family)
{
    for (const Strike& strike : kStrikes)
        if (family == QLatin1String(strike.family) && QFile::exists(QLatin1String(strike.path))) return true;
    return QFontDatabase::hasFamily(family);
}
