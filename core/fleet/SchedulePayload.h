#pragma once
// What travels on a schedule topic (PREFIX/SITE/SIGN/schedule/set, PREFIX/group/GROUP/schedule/set):
// a schedule whose every entry names an image by its SHA-256, and those images (code.bin, as
// export writes them) with it, in a JSON envelope that says when it was published. The agent
// needs no project files: it runs the schedule from the payload alone.
//   { "format": "lucebox-schedule/1", "published": "2026-12-15T08:00:00.000Z",
//     "schedule": { "zone": ..., "entries": [ { ..., "image": "SHA-256" } ] },
//     "images": { "SHA-256": "BASE64 of code.bin" } }
#include "core/fleet/ImagePayload.h"
#include "core/schedule/Schedule.h"

#include <QHash>
#include <QJsonObject>
#include <functional>

inline constexpr const char* kScheduleFormat = "lucebox-schedule/1";
// A schedule of a few dozen entries of the largest images.
inline constexpr qsizetype kLargestSchedulePayload = 16 * 1024 * 1024;

struct SchedulePayload {
    QDateTime published;                  // UTC
    Schedule schedule;                    // each entry's content is the SHA-256 of its image
    QHash<QString, ImagePayload> images;  // by SHA-256
};

// The envelope: schedule is the schedule file's JSON with each entry's "project" or "image"
// replaced by "image": the SHA-256 of its code.bin in codes.
QByteArray encodeSchedulePayload(const QJsonObject& schedule, const QList<QByteArray>& codes,
                                 const QDateTime& published);

// The envelope of a schedule file's JSON, each entry's code.bin made by codeOf (the entry's index
// in "entries"): the entries name their images by SHA-256 and the images travel with it. Returns
// the index of an entry whose image could not be made (why set), or -1 when payload is made.
using EntryCode = std::function<bool(int entry, QByteArray& code, UserMessage* why)>;
int schedulePayloadOf(const QJsonObject& schedule, const EntryCode& codeOf, const QDateTime& published,
                      QByteArray& payload, UserMessage* why);

// Reads an envelope; fails with why when it is not one, its schedule has a fault, or an entry's
// image is missing or not a sign image.
bool decodeSchedulePayload(const QByteArray& payload, SchedulePayload& out, UserMessage* why);
