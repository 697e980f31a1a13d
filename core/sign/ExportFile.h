#pragma once
// The export file code.bin: the same image a download sends, in a fixed layout of its own
// (big-endian, no frames, no checksums), written so that a failure never leaves a truncated file.
#include "core/settings/Catalogue.h"
#include "core/sign/SignImage.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

inline constexpr int kExportLogoArea = 128;
inline constexpr int kExportHeaderSize = 175;

// The bytes of code.bin: 175 bytes of header and logo, then the message data.
// The logo area's fill after the logo data is 0xFF.
QByteArray buildExportFile(const SignImage& image, const QDateTime& localTime);

// The path of code.bin in folder (no doubled separator for a root folder).
QString exportFilePath(const QString& folder);

// Writes code.bin into folder through a temporary file renamed over the old one. Fails with
// EXPORT_FAILED (the folder as argument, the system's reason as detail).
bool writeExportFile(const QString& folder, const QByteArray& bytes, UserMessage* error);
