#pragma once
// Fitting a face to the sign's cell takes a few milliseconds a face (its glyphs are drawn to see
// where their ink falls). The window has that done for the project it opens on the other core
// while it builds its form, so that its first drawing of the project finds the faces fitted;
// with the process's fitting store on, the results of earlier runs are read instead, and new
// ones are saved there. The same thread then draws what the window first shows of the project
// (the columns its rows use, the row the preview shows as sent, the logo's pictures), so that
// the window's own thread loads no sign face before its first picture.
#include "core/project/LogoSettings.h"
#include "core/project/ProjectRecord.h"
#include "core/render/LogoDataBuilder.h"
#include "core/settings/Configuration.h"

#include <QImage>
#include <QString>

#include <future>
#include <optional>
#include <thread>

// A project drawn ahead, with what it was drawn from: a window that shows the same record and
// logo (and previews the same row) takes the drawings instead of making them again.
struct RenderedAhead {
    ProjectRecord record;   // as loaded: the form's exchange rules and usable display options
    LogoSettings logo;      // with the default face filled in, as every load does
    int usedColumns = 0;    // countUsedColumns(record)
    int previewRow = -1;    // the last enabled row (the one a load leaves in the preview); -1: none
    QImage rowAsSent;       // drawRowAsSent(record, previewRow)
    LogoImages logoImages;  // rebuildLogoImages(logo, record.pictureFolder)
};

// Draws ahead what the window first shows of a loaded project.
RenderedAhead renderAhead(const Project& project, const LogoSettings& logo, const QString& projectPath,
                          const Configuration& configuration);

class FontFitting {
public:
    // Starts fitting, on a thread of its own, the faces the project at projectPath draws in (its
    // text rows at its pixel height), then drawing it ahead (which fits a text logo's face at
    // both heights); for an empty path, those of a new project. Returns at once. A project that
    // cannot be read is left for the window to report (and nothing is drawn ahead). The
    // application object must outlive this one.
    FontFitting(const QString& projectPath, const Configuration& configuration);
    // Waits for the fitting to end: fonts are not to be touched once the application goes.
    ~FontFitting();

    // The project drawn ahead, once it is (nullopt when it could not be read).
    std::shared_future<std::optional<RenderedAhead>> renderedAhead() const { return m_renderedAhead; }

    FontFitting(const FontFitting&) = delete;
    FontFitting& operator=(const FontFitting&) = delete;

private:
    std::shared_future<std::optional<RenderedAhead>> m_renderedAhead;
    std::thread m_thread;
};
