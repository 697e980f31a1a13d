#include "cli/ProjectInput.h"

#include "cli/CliSupport.h"
#include "core/project/ProjectFile.h"
#include "core/project/ProjectRecord.h"

bool LoadProjectInput(const QString& path, const Configuration& configuration, ProjectInput& input)
{
    input = ProjectInput();
    Project project;
    UserMessage error;
    if (!ReadProjectFile(path, project, input.logo, &error)) {
        PrintMessage(error);
        return false;
    }
    input.table = RecordFromProject(project, path, configuration);
    FillDefaultLogoFace(input.logo);
    // The logo's picture is read only when a row has a logo overlay.
    bool logoUsed = false;
    for (const MessageRow& row : input.table.rows) logoUsed = logoUsed || IsLogoOverlay(row.overlay);
    if (logoUsed) input.logoImages = RebuildLogoImages(input.logo, input.table.pictureFolder);
    return true;
}
