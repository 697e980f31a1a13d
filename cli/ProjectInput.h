#pragma once
// Loading a project for the commands that build sign data: the record the window would work
// from for the same file (recordFromProject), and the logo pictures rendered.
#include "core/project/ProjectRecord.h"
#include "core/render/LogoDataBuilder.h"
#include "core/render/PictureProblems.h"
#include "core/sign/SignImage.h"

#include <QCommandLineOption>
#include <QString>

#include <vector>

struct ProjectInput {
    ProjectRecord record;
    LogoSettings logo;
    LogoImages logoImages;
    // The pictures that cannot be used: their rows are sent empty, the logo is missing.
    std::vector<PictureProblem> pictureProblems;
};

// Prints the reason and returns false when the project cannot be read; prints a line for each
// picture that cannot be used.
bool loadProjectInput(const QString& path, const Configuration& configuration, ProjectInput& input);
// The same, with the reason given back instead of printed.
bool loadProjectInput(const QString& path, const Configuration& configuration, ProjectInput& input, UserMessage* error);

// --strict: a picture that cannot be used fails the command instead of leaving its row empty.
QCommandLineOption strictPicturesOption();
// kExitInputRefused when strict and a picture of the input cannot be used, else kExitOk.
int refuseUnusablePictures(const ProjectInput& input, bool strict);

// Builds the sign image of the input; kExitOk, or the status of the refusal it printed (a limit,
// a missing logo, and with refuseEmpty nothing to send).
int buildInputImage(const ProjectInput& input, SignImage& image, bool refuseEmpty);
