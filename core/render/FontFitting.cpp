#include "core/render/FontFitting.h"

#include "core/project/LogoSettings.h"
#include "core/project/ProjectFile.h"
#include "core/render/FittingStore.h"
#include "core/render/MessageDataBuilder.h"
#include "core/render/TextRasteriser.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>

namespace {

// The list of installed faces and the faces that stand in for Chinese text in the interface's
// font are the font database's, shared by all threads: looked up here, on the other core, they
// are there when the window's first text needs them (the list first: the window's first text box
// needs it a moment after this thread starts).
void findSharedFontData()
{
    QFontMetrics(QGuiApplication::font()).horizontalAdvance(QStringLiteral("光"));
    defaultSignFace(12);
    defaultSignFace(16);
}

void fitFacesOf(const QString& projectPath, const Configuration& configuration,
                std::promise<std::optional<RenderedAhead>> rendered)
{
    findSharedFontData();
    Project project;
    LogoSettings logo;
    // Only a file that ends is read here: a pipe could keep this thread, and the window that
    // waits for its drawing, waiting for a writer.
    if (!projectPath.isEmpty() &&
        (!QFileInfo(projectPath).isFile() || !readProjectFile(projectPath, project, logo, nullptr))) {
        rendered.set_value(std::nullopt);
        return;
    }
    // Every text row, also those that are off (the user may turn them on); drawing the logo ahead
    // fits its face, as the window draws it, at both heights.
    const int height = effectivePixelHeight(project.pixelHeight);
    for (int i = 0; i < kRowCount; ++i)
        if (project.rows[i].contentType == kContentText)
            prepareCellFont(project.rows[i].fontFace, project.rows[i].fontWeight, height);
    rendered.set_value(renderAhead(project, logo, projectPath, configuration));
    // What was fitted afresh is there for the next start.
    saveFittingStore();
}

}  // namespace

RenderedAhead renderAhead(const Project& project, const LogoSettings& logo, const QString& projectPath,
                          const Configuration& configuration)
{
    RenderedAhead ahead;
    ahead.record = recordFromProject(project, projectPath, configuration);
    ahead.logo = logo;
    fillDefaultLogoFace(ahead.logo);
    ahead.usedColumns = countUsedColumns(ahead.record);
    for (int i = 0; i < kRowCount; ++i)
        if (ahead.record.rows[i].enabled == 1) ahead.previewRow = i;
    if (ahead.previewRow >= 0) ahead.rowAsSent = drawRowAsSent(ahead.record, ahead.previewRow);
    ahead.logoImages = rebuildLogoImages(ahead.logo, ahead.record.pictureFolder);
    return ahead;
}

FontFitting::FontFitting(const QString& projectPath, const Configuration& configuration)
{
    std::promise<std::optional<RenderedAhead>> rendered;
    m_renderedAhead = rendered.get_future().share();
    m_thread = std::thread(fitFacesOf, projectPath, configuration, std::move(rendered));
}

FontFitting::~FontFitting() { m_thread.join(); }
