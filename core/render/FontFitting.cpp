#include "core/render/FontFitting.h"

#include "core/project/LogoSettings.h"
#include "core/project/ProjectFile.h"
#include "core/render/TextRasteriser.h"

namespace {

void FitFacesOf(const QString& projectPath)
{
    Project project;
    LogoSettings logo;
    if (!projectPath.isEmpty() && !ReadProjectFile(projectPath, project, logo, nullptr)) return;
    const int height = EffectivePixelHeight(project.pixelHeight);
    for (int i = 0; i < kRowCount; ++i)
        if (project.rows[i].contentType == kContentText)
            PrepareCellFont(project.rows[i].fontFace, project.rows[i].fontWeight, height);
    if (!logo.isImage)
        for (const int logoHeight : {12, 16})
            PrepareCellFont(logo.faceName, logo.bold ? 700 : 400, logoHeight, logo.italic != 0);
}

}  // namespace

FontFitting::FontFitting(const QString& projectPath) : m_thread(FitFacesOf, projectPath) {}

FontFitting::~FontFitting() { m_thread.join(); }
