#pragma once
// The .zt4 project file: 18 item groups in a flat little-endian archive, no header.
// A load parses into fresh values and hands them over only when the whole file was read,
// so a damaged file never leaves half a project behind. A save replaces the file atomically.
#include "core/project/LogoSettings.h"
#include "core/project/ProjectRecord.h"
#include "core/settings/Catalogue.h"

#include <QByteArray>
#include <QString>

// The project's bytes.
QByteArray saveProject(const Project& state, const LogoSettings& logo);

// Parses a project. On success fills state and logo and returns true; a block of length 0 is
// a project that changes nothing. On failure (the data ends inside an item or a string is
// malformed) returns false and leaves state and logo untouched. Bytes after the last item
// are ignored. Values are taken as the file holds them, without range checks.
bool loadProject(QByteArrayView bytes, Project& state, LogoSettings& logo);

// No real project comes near this size; a larger file (or a device that never ends) is not read,
// and nothing larger is written.
inline constexpr qint64 kLargestProjectBytes = 4 * 1024 * 1024;

// Reads and parses a project file. On failure error says why: FILE_NOT_READ with the system's
// reason, or FILE_FORMAT_UNEXPECTED (the framework's "Unexpected file format.").
bool readProjectFile(const QString& path, Project& state, LogoSettings& logo, UserMessage* error);

// Writes a project file whole or not at all (the old file stays). On failure error is
// SAVE_FAILED (the framework's "Failed to save document.") with the system's reason.
bool writeProjectFile(const QString& path, const Project& state, const LogoSettings& logo, UserMessage* error);
