#pragma once
// What travels on an image topic: the sign image exactly as export writes it (code.bin) inside a
// small JSON envelope that says when it was published, so that a sign whose own topic and a
// group's topic both hold an image takes the one published last. A bare code.bin is taken too
// (published the moment it arrives). Every sign of a group gets the same bytes; the receiver
// needs no fonts, pictures or project files.
#include "core/settings/Catalogue.h"
#include "core/sign/SignImage.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

inline constexpr const char* kImageFormat = "lucebox-image/1";
// The largest payload taken: the largest image and its envelope.
inline constexpr qsizetype kLargestImagePayload = 1024 * 1024 + 1024 * 1024 / 3 + 4096;

struct ImagePayload {
    QByteArray code;      // the code.bin bytes
    QByteArray sha256;    // of code, in hexadecimal
    QDateTime published;  // UTC
    SignImage image;      // what a download sends
};

// The envelope around code (already checked to be an image) published at the given moment.
QByteArray encodeImagePayload(const QByteArray& code, const QDateTime& published);

// Reads an envelope or a bare code.bin (then published is arrivedAt). Fails with why when the
// payload is neither, or its code.bin is not an image.
bool decodeImagePayload(const QByteArray& payload, const QDateTime& arrivedAt, ImagePayload& out, UserMessage* why);

QByteArray sha256Hex(const QByteArray& bytes);
