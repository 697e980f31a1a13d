#include "cli/ProjectInput.h"

#include "cli/CliSupport.h"
#include "core/project/ProjectFile.h"
#include "core/project/ProjectRecord.h"

bool LoadProjectInput(const QString& path, const Configuration& configuration, ProjectInput& input)
{
    input = ProjectInput();
    ProjectState project;
    UserMessage error;
    if (!ReadProjectFile(path, project, input.logo, &error)) {
        PrintMessage(error);
        return false;
    }
    input.table = RecordFromProject(project, path, configuration, CurrentLanguageSection());
    FillDefaultLogoFace(input.logo);
    // The logo's picture is read only when a row has a logo overlay.
    bool logoUsed = false;
    for (int overlay : input.table.m_nOverlay) logoUsed = logoUsed || IsLogoOverlay(overlay);
    if (logoUsed) input.logoImages = RebuildLogoImages(input.logo, input.table.m_strPictureFolder);
    return true;
}
