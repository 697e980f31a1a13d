#pragma once
// The .zt4 project file: 18 item groups in a flat little-endian archive, no header.
// A load parses into fresh values and hands them over only when the whole file was read,
// so a damaged file never leaves half a project behind. A save replaces the file atomically.
#include "table/LogoSettings.h"
#include "table/MessageTable.h"

#include <QByteArray>
#include <QString>

// The project's bytes.
QByteArray SaveProject(const ProjectState& state, const LogoSettings& logo);

// Parses a project. On success fills state and logo and returns true; a block of length 0 is
// a project that changes nothing. On failure (the data ends inside an item or a string is
// malformed) returns false and leaves state and logo untouched. Bytes after the last item
// are ignored. Values are taken as the file holds them, without range checks.
bool LoadProject(QByteArrayView bytes, ProjectState& state, LogoSettings& logo);

// The framework's texts for failed loads and saves.
inline constexpr const char* kUnexpectedFileFormat = "Unexpected file format.";
inline constexpr const char* kFailedToSaveDocument = "Failed to save document.";

// Reads and parses a project file; on failure error holds what to tell the user.
bool ReadProjectFile(const QString& path, ProjectState& state, LogoSettings& logo, QString* error);

// Writes a project file through a temporary file beside it, renamed over the old one.
bool WriteProjectFile(const QString& path, const ProjectState& state, const LogoSettings& logo, QString* error);

// Picture paths in a project that are relative (image rows, an image logo) are taken relative
// to the project's folder, so a project and its pictures can move together.
void ResolvePicturePaths(ProjectState& state, LogoSettings& logo, const QString& projectFolder);
