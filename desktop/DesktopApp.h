#pragma once
// DesktopApp: start-up. The recent-file list, the one document with its frame and view, the
// project named on the command line, and the reopening of the most recent project once the
// first language has been applied.
#include <QStringList>

#include <functional>
#include <memory>

class FontFitting;
class ProjectDocument;
class MainWindow;
class SettingsStore;

class DesktopApp {
public:
    DesktopApp();
    ~DesktopApp();

    // Returns false when the program must end at once (no valid language list). A project named
    // on the command line that cannot be opened leaves the window with a new project, and says
    // why once the window is up.
    bool initInstance(const QStringList& arguments);

    MainWindow* frame() const { return m_frame.get(); }
    ProjectDocument* document() const { return m_doc.get(); }

    // The four recent files, most recent first, as kept in the user's settings.
    static QStringList loadRecentFiles();
    static void saveRecentFiles(const QStringList& files);

    // Where a failure at start-up is shown (tests record it).
    std::function<void(const QString& text)> showError;

private:
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<ProjectDocument> m_doc;
    std::unique_ptr<MainWindow> m_frame;
    // The faces of the project being opened, fitted on another thread during start-up.
    std::unique_ptr<FontFitting> m_fontFitting;
};
