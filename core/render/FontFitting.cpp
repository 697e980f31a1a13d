#include "core/render/FontFitting.h"

#include "core/project/LogoSettings.h"
#include "core/project/ProjectFile.h"
#include "core/render/TextRasteriser.h"

namespace {

void FitFacesOf(const QString& projectPath)
{
    ProjectState project;
    LogoSettings logo;
    if (!projectPath.isEmpty() && !ReadProjectFile(projectPath, project, logo, nullptr)) return;
    const int height = EffectivePixelHeight(project.m_nPixelHeight);
    for (int i = 0; i < kRowCount; ++i)
        if (project.m_nContentType[i] == kContentText)
            PrepareCellFont(project.m_strFontFace[i], project.m_wFontWeight[i], height);
    if (!logo.isImage)
        for (const int logoHeight : {12, 16})
            PrepareCellFont(logo.faceName, logo.bold ? 700 : 400, logoHeight, logo.italic != 0);
}

}  // namespace

CFontFitting::CFontFitting(const QString& projectPath) : m_thread(FitFacesOf, projectPath) {}

CFontFitting::~CFontFitting() { m_thread.join(); }
