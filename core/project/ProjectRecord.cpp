/*
 * Prepares a loaded project for use: out-of-range row values and display options are replaced, the
 * sign's limits are added, and the folder for relative picture paths is worked out. The two path
 * functions are counterparts, one making a stored path usable and the other choosing the form to
 * store.
 */
#include "core/project/ProjectRecord.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A check box takes 0, 1 and 2 (its third state); anything else unchecks it.
void exchangeCheck(int& value)
{
    if (value < 0 || value > 2) value = 0;
}

// A list keeps an index it has an entry for; any other leaves it without a selection (-1).
void exchangeList(int& value, int entries)
{
    if (value < 0 || value >= entries) value = -1;
}

// The entries of ContentType: text and image.
constexpr int kContentTypeCount = 2;

}  // namespace

void ProjectRecord::applyLimits(const Configuration& c)
{
    brightnessThreshold = c.brightnessThreshold;
    bufferLimit = c.bufferLimit;
    itemLimit = c.itemLimit;
}

std::uint32_t ProjectRecord::capacityColumns() const
{
    // The stored height may be any number, 0 included; the effective one is 12 or 16, so the
    // division is defined. With a bufferLimit of 8192 this gives 65536 / 16 = 4096 columns, or
    // 5461 at height 12.
    return bufferBits() / std::uint32_t(effectivePixelHeight(pixelHeight));
}

void applyExchangeRules(Project& project)
{
    for (MessageRow& row : project.rows) {
        exchangeCheck(row.border);
        exchangeCheck(row.enabled);
        exchangeCheck(row.blink);
        exchangeList(row.effect, kEffectCount);
        exchangeList(row.speed, kSpeedCount);
        exchangeList(row.contentType, kContentTypeCount);
        exchangeList(row.overlay, kOverlayCount);
    }
}

ProjectRecord recordFromProject(const Project& project, const QString& projectPath, const Configuration& configuration)
{
    ProjectRecord record;
    record.applyLimits(configuration);
    // Assigns the Project part only, so the limits set above survive.
    static_cast<Project&>(record) = project;
    applyExchangeRules(record);
    normalizeDisplayOptions(record);
    record.pictureFolder = projectPath.isEmpty() ? QString() : QFileInfo(projectPath).absolutePath();
    return record;
}

QString resolvePicturePath(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty() || !QDir::isRelativePath(path)) return path;
    return QDir::cleanPath(QDir(folder).absoluteFilePath(path));
}

QString picturePathInProject(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty() || QDir::isRelativePath(path)) return path;
    const QString relative = QDir(QDir::cleanPath(folder)).relativeFilePath(QDir::cleanPath(path));
    // A path outside the folder climbs out with "../", or stays absolute when it is on another
    // Windows drive. The slash matters: a file named "..a.bmp" in the folder is still inside.
    const bool inside = !relative.startsWith(QLatin1String("../")) && relative != QLatin1String("..") &&
                        !QDir::isAbsolutePath(relative);
    return inside ? relative : path;
}
