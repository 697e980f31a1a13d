#include "core/project/Project.h"

#include <algorithm>

int EffectivePixelHeight(int pixelHeight) { return pixelHeight == 12 ? 12 : 16; }

int EffectiveRotation(int rotation) { return (rotation == 90 || rotation == 180 || rotation == 270) ? rotation : 0; }

int EffectiveBrightness(int brightness) { return std::clamp(brightness, 1, 5); }

void NormalizeDisplayOptions(Project& project)
{
    project.pixelHeight = EffectivePixelHeight(project.pixelHeight);
    project.rotation = EffectiveRotation(project.rotation);
    project.brightness = EffectiveBrightness(project.brightness);
}
