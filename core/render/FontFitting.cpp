#include "core/render/FontFitting.h"

#include "core/project/LogoSettings.h"
#include "core/project/ProjectFile.h"
#include "core/render/FittingStore.h"
#include "core/render/TextRasteriser.h"

namespace {

void fitFacesOf(const QString& projectPath)
{
    Project project;
    LogoSettings logo;
    if (!projectPath.isEmpty() && !readProjectFile(projectPath, project, logo, nullptr)) return;
    const int height = effectivePixelHeight(project.pixelHeight);
    for (int i = 0; i < kRowCount; ++i)
        if (project.rows[i].contentType == kContentText)
            prepareCellFont(project.rows[i].fontFace, project.rows[i].fontWeight, height);
    if (!logo.isImage)
        for (const int logoHeight : {12, 16})
            prepareCellFont(logo.faceName, logo.bold ? 700 : 400, logoHeight, logo.italic != 0);
    // What was fitted afresh is there for the next start.
    saveFittingStore();
}

}  // namespace

FontFitting::FontFitting(const QString& projectPath) : m_thread(fitFacesOf, projectPath) {}

FontFitting::~FontFitting() { m_thread.join(); }
