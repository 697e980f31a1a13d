#pragma once
// Loading a project for the commands that build sign data: the configuration of Settings.ini,
// the project's values with its display options made usable, picture paths resolved against
// the project's folder, and the logo pictures rendered.
#include "encode/LogoDataBuilder.h"
#include "table/MessageTable.h"

#include <QString>

struct ProjectInput {
    CMessageTable table;
    LogoSettings logo;
    LogoImages logoImages;
};

// Prints the reason and returns false when the project cannot be read.
bool LoadProjectInput(const QString& path, ProjectInput& input);
