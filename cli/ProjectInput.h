#pragma once
// Loading a project for the commands that build sign data: the record the window would work
// from for the same file (recordFromProject), and the logo pictures rendered.
#include "core/project/ProjectRecord.h"
#include "core/render/LogoDataBuilder.h"
#include "core/sign/SignImage.h"

#include <QString>

struct ProjectInput {
    ProjectRecord table;
    LogoSettings logo;
    LogoImages logoImages;
};

// Prints the reason and returns false when the project cannot be read.
bool loadProjectInput(const QString& path, const Configuration& configuration, ProjectInput& input);
// The same, with the reason given back instead of printed.
bool loadProjectInput(const QString& path, const Configuration& configuration, ProjectInput& input, UserMessage* error);

// Builds the sign image of the input; kExitOk, or the status of the refusal it printed (a limit,
// a missing logo, and with refuseEmpty nothing to send).
int buildInputImage(const ProjectInput& input, SignImage& image, bool refuseEmpty);
