#pragma once
// A project as JSON, for the command line's info and import. Every value of the file is
// carried as it is, so importing what info printed gives back the same file. A row's two flags
// are written as "blink" and "border" and, as every file written before carries them, as
// "attrFlag1" and "attrFlag2"; either name is read.
#include "core/project/LogoSettings.h"
#include "core/project/ProjectRecord.h"
#include "core/settings/Catalogue.h"

#include <QByteArray>
#include <QString>

QByteArray projectToJson(const Project& state, const LogoSettings& logo);

// Fills state and logo from JSON. Missing members keep the values of a new project; a member
// of the wrong kind, a number that is not a whole 32-bit value, or more than eight rows is
// refused with a message naming the member, and nothing is changed.
bool projectFromJson(const QByteArray& json, Project& state, LogoSettings& logo, UserMessage* error);
