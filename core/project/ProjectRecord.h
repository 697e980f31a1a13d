#pragma once
// What a transfer, an export, a render and the preview work from: the project, the sign's limits
// from the configuration, and the folder relative picture paths are taken from. One way leads
// from a loaded project to it, the same for the window and the command line: the form's exchange
// rules (a check value outside 0..2 unchecks, a list index without an entry leaves no selection)
// and usable display options (pixel height 12 or 16, rotation 0/90/180/270, brightness 1..5).
#include "core/project/Project.h"
#include "core/settings/Configuration.h"

#include <cstdint>

struct ProjectRecord : Project {
    std::uint8_t brightnessThreshold = 128;  // BRIGHTNESS_THRESHOLD
    std::uint32_t bufferLimit = 8192;        // BUFFER_LIMIT: bytes of message data in all
    std::uint32_t itemLimit = 2048;          // ITEM_LIMIT: columns of one row
    // The folder relative picture paths are taken from: the project's own; "" for the current one.
    QString pictureFolder;

    // Takes the sign's limits of the configuration.
    void applyLimits(const Configuration& configuration);
    // Bits of message data the sign holds.
    std::uint32_t bufferBits() const { return bufferLimit * 8u; }
    // Capacity in columns shown to the user: the buffer's bits / pixel height.
    std::uint32_t capacityColumns() const;

    bool operator==(const ProjectRecord&) const = default;
};

// The values a row's values become on their way through the form's controls and back.
void applyExchangeRules(Project& project);

// The record for a project as loaded from projectPath (empty for a new, untitled project).
ProjectRecord recordFromProject(const Project& project, const QString& projectPath, const Configuration& configuration);

// A picture path of a row or an image logo, taken relative to folder when it is relative.
QString resolvePicturePath(const QString& path, const QString& folder);

// How a picture the user chose at path is written in the project: relative to folder (the
// project's) when it lies inside it, so that the project and its pictures move together; else
// as it is.
QString picturePathInProject(const QString& path, const QString& folder);
