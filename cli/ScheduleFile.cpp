/*
 * Reads schedules and builds the image of an entry for the schedule commands, wording faults in
 * one form. An entry takes one of two paths: a ready image is read and decoded, while a project is
 * loaded and built. Either way a failure leaves its reason in why, which faultLine can join to the
 * file and the entry's name.
 */
#include "cli/ScheduleFile.h"

#include "cli/CliSupport.h"
#include "cli/ProjectInput.h"
#include "core/base/BoundedRead.h"
#include "core/fleet/ImagePayload.h"
#include "core/render/SignImageBuilder.h"
#include "core/settings/FileMessages.h"

bool entryImage(const ScheduleEntry& e, const Configuration& configuration, SignImage& image, UserMessage* why)
{
    if (e.isImage) {
        // A code.bin as export writes it, or an image as publish sends it (its JSON envelope).
        QByteArray bytes;
        FileFault fault;
        if (!readBoundedFile(e.content, kLargestImagePayload, bytes, &fault)) {
            *why = fileMessage(MessageKey::FileNotRead, {e.content}, fault);
            return false;
        }
        ImagePayload payload;
        UserMessage reason;
        if (!decodeImagePayload(bytes, QDateTime::currentDateTimeUtc(), payload, &reason)) {
            *why = UserMessage(MessageKey::FileFormatOf, {e.content});
            // The decoder is given no path, so its reason becomes a note under a message that
            // names the file.
            why->notes.push_back(reason);
            return false;
        }
        image = payload.image;
        return true;
    }
    ProjectInput input;
    if (!loadProjectInput(e.content, configuration, input, why) ||
        !buildSignImage(input.record, input.logoImages, image, why))
        return false;
    // A project can build without error and still show nothing; for an entry that is a fault.
    if (image.isEmpty()) {
        *why = UserMessage(MessageKey::ScheduleShowsNothing, {e.content});
        return false;
    }
    return true;
}

QString faultLine(const QString& path, const Schedule& s, const ScheduleFault& f)
{
    const QString section = currentLanguageSection();
    const QString fault = messageLine(section, f.message);
    // A fault whose number is outside the list, such as -1, is said of the file alone.
    if (f.entry < 0 || f.entry >= s.entries.size()) return QStringLiteral("%1: %2").arg(path, fault);
    return QStringLiteral("%1: %2").arg(
        path, messageLine(section, UserMessage(MessageKey::ScheduleEntryFault, {s.entries[f.entry].name, fault})));
}

bool readSchedule(const QString& path, Schedule& schedule, QByteArray* json)
{
    QList<ScheduleFault> faults;
    schedule = readScheduleFile(path, faults, json);
    // Needs the schedule filled in even when there are faults, for the entry names.
    for (const ScheduleFault& f : faults) printError(faultLine(path, schedule, f));
    return faults.isEmpty();
}
