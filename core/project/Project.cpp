/*
 * Maps the display options to usable values. normalizeDisplayOptions works in place and a second
 * call changes nothing: height 14 becomes 16, brightness 9 becomes 5.
 */
#include "core/project/Project.h"

#include <algorithm>

int effectivePixelHeight(int pixelHeight) { return pixelHeight == 12 ? 12 : 16; }

int effectiveRotation(int rotation) { return (rotation == 90 || rotation == 180 || rotation == 270) ? rotation : 0; }

int effectiveBrightness(int brightness) { return std::clamp(brightness, 1, 5); }

void normalizeDisplayOptions(Project& project)
{
    project.pixelHeight = effectivePixelHeight(project.pixelHeight);
    project.rotation = effectiveRotation(project.rotation);
    project.brightness = effectiveBrightness(project.brightness);
}
