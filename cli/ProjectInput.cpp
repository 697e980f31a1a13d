#include "cli/ProjectInput.h"

#include "cli/CliSupport.h"
#include "table/ProjectFile.h"

#include <QFileInfo>

bool LoadProjectInput(const QString& path, ProjectInput& input)
{
    input = ProjectInput();
    input.table.ReadConfiguration();
    input.table.m_strLanguage = CurrentLanguageSection();
    QString error;
    if (!ReadProjectFile(path, input.table, input.logo, &error)) {
        PrintFileError(path, error);
        return false;
    }
    NormalizeDisplayOptions(input.table);
    ResolvePicturePaths(input.table, input.logo, QFileInfo(path).absolutePath());
    FillDefaultLogoFace(input.logo);
    input.logoImages = RebuildLogoImages(input.logo);
    return true;
}
