#pragma once
// The export file code.bin: the same image a download sends, in a fixed layout of its own
// (big-endian, no frames, no checksums), written so that a failure never leaves a truncated file,
// and read back (a published image is a code.bin).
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

// The largest code.bin a sign can hold, with room to spare: larger input is not an image.
inline constexpr qsizetype kLargestExportFile = 1024 * 1024;

// Reads code.bin back into the image a download sends (the date and time in it are left out: a
// download takes the clock when it sends command 9). Fails with the reason when the bytes are
// not such a file: shorter than its header, a pixel height other than 12 or 16, a brightness
// outside 1 to 5, a logo larger than its area, a size that is not the header and the message
// data its row lengths announce, or over kLargestExportFile.
bool parseExportFile(QByteArrayView bytes, SignImage& out, UserMessage* why);

// The path of code.bin in folder (no doubled separator for a root folder).
QString exportFilePath(const QString& folder);

// Writes code.bin into folder through a temporary file renamed over the old one. Fails with
// EXPORT_FAILED (the folder as argument, the system's reason as detail).
bool writeExportFile(const QString& folder, const QByteArray& bytes, UserMessage* error);
