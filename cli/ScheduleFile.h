#pragma once
// A schedule file as the schedule commands read it: its faults printed, an entry's sign image
// (its project built as a download builds it, or its code.bin), a fault said with its entry.
#include "core/schedule/Schedule.h"
#include "core/settings/Catalogue.h"
#include "core/settings/Configuration.h"
#include "core/sign/SignImage.h"

#include <QByteArray>
#include <QString>

// Reads the schedule; prints its faults and returns false when it has any.
bool readSchedule(const QString& path, Schedule& schedule, QByteArray* json = nullptr);
// The sign image an entry shows; false with why when it cannot be made or shows nothing.
bool entryImage(const ScheduleEntry& e, const Configuration& configuration, SignImage& image, UserMessage* why);
// A fault as the command line says it: the file, the entry's name, the fault.
QString faultLine(const QString& path, const Schedule& s, const ScheduleFault& f);
