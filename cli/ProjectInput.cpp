/*
 * Loads a project and builds its sign image for the commands. The loadProjectInput that takes an
 * error does the work, and the other one prints what it reports. The order matters: loading fills
 * the record, logo images and picture problems that refuseUnusablePictures and buildInputImage
 * then read.
 */
#include "cli/ProjectInput.h"

#include "cli/CliSupport.h"
#include "core/project/ProjectFile.h"
#include "core/project/ProjectRecord.h"
#include "core/render/SignImageBuilder.h"

bool loadProjectInput(const QString& path, const Configuration& configuration, ProjectInput& input)
{
    UserMessage error;
    if (!loadProjectInput(path, configuration, input, &error)) {
        printMessage(error);
        return false;
    }
    // Unusable pictures are printed but do not fail the load; refuseUnusablePictures decides on
    // them later.
    for (const QString& text : pictureProblemTexts(currentLanguageSection(), input.pictureProblems, Fallback::Always))
        printError(text);
    return true;
}

QCommandLineOption strictPicturesOption() { return QCommandLineOption(QStringLiteral("strict")); }

int refuseUnusablePictures(const ProjectInput& input, bool strict)
{
    return strict && !input.pictureProblems.empty() ? kExitInputRefused : kExitOk;
}

bool loadProjectInput(const QString& path, const Configuration& configuration, ProjectInput& input, UserMessage* error)
{
    // Cleared first, so an input used again keeps no logo images of an earlier project, even when
    // reading fails.
    input = ProjectInput();
    Project project;
    if (!readProjectFile(path, project, input.logo, error)) return false;
    input.record = recordFromProject(project, path, configuration);
    // Done before the logo is drawn and checked, as both steps below take input.logo.
    fillDefaultLogoFace(input.logo);
    // The logo's picture is read only when a row has a logo overlay, and a text logo is drawn at
    // the project's height alone.
    bool logoUsed = false;
    for (const MessageRow& row : input.record.rows) logoUsed = logoUsed || isLogoOverlay(row.overlay);
    if (logoUsed)
        input.logoImages =
            rebuildLogoImages(input.logo, input.record.pictureFolder, effectivePixelHeight(input.record.pixelHeight));
    input.pictureProblems = findPictureProblems(input.record, input.logo);
    return true;
}

int buildInputImage(const ProjectInput& input, SignImage& image, bool refuseEmpty)
{
    UserMessage message;
    if (!buildSignImage(input.record, input.logoImages, image, &message)) {
        printMessage(message);
        return exitStatusFor(message.key);
    }
    // Without refuseEmpty an empty image comes back with kExitOk, and the caller has to look at
    // isEmpty itself.
    if (refuseEmpty && image.isEmpty()) {
        printMessage(UserMessage(MessageKey::InputInvalid));
        return kExitInputRefused;
    }
    return kExitOk;
}
