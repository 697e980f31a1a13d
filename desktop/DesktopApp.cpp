#include "desktop/DesktopApp.h"

#include "core/render/FontFitting.h"
#include "core/settings/Catalogue.h"
#include "desktop/MainWindow.h"
#include "desktop/MessageForm.h"
#include "desktop/ProjectDocument.h"
#include "desktop/WarningBox.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include <cstdio>

namespace {

QSettings userSettings() { return QSettings(QStringLiteral("Torvanix"), QStringLiteral("Lucebox 4.0")); }

}  // namespace

DesktopApp::DesktopApp()
{
    showError = [](const QString& text) { showWarningBox(nullptr, text); };
}

DesktopApp::~DesktopApp()
{
    if (m_frame) saveRecentFiles(m_frame->recentFiles());
    m_frame.reset();
}

QStringList DesktopApp::loadRecentFiles()
{
    QSettings settings = userSettings();
    settings.beginGroup(QStringLiteral("Recent File List"));
    QStringList files;
    for (int k = 1; k <= 4; ++k) {
        const QString f = settings.value(QStringLiteral("File%1").arg(k)).toString();
        if (!f.isEmpty()) files << f;
    }
    return files;
}

void DesktopApp::saveRecentFiles(const QStringList& files)
{
    // The list as it is stored (the project opened was the most recent one already, or the list
    // did not change while the program ran) is not written again: every write is synced, a
    // millisecond or more of the start and of the end.
    if (files.mid(0, 4) == loadRecentFiles()) return;
    QSettings settings = userSettings();
    settings.beginGroup(QStringLiteral("Recent File List"));
    for (int k = 1; k <= 4; ++k) {
        if (k <= files.size()) settings.setValue(QStringLiteral("File%1").arg(k), files[k - 1]);
        else settings.remove(QStringLiteral("File%1").arg(k));
    }
}

bool DesktopApp::initInstance(const QStringList& arguments)
{
    const QStringList recent = loadRecentFiles();
    const QString named = arguments.value(0);
    m_settings = std::make_unique<SettingsStore>();
    // The faces of the project about to open are fitted to the cell, and the project drawn, on
    // the other core meanwhile. Without a project named, a new one is shown first and the most
    // recent one, when there is one, is opened once the window is up: its faces are fitted.
    const bool fittedShownFirst = !named.isEmpty() || recent.isEmpty();
    m_fontFitting =
        std::make_unique<FontFitting>(fittedShownFirst ? named : recent.first(), m_settings->configuration());
    m_doc = std::make_unique<ProjectDocument>(m_settings->configuration());
    m_frame = std::make_unique<MainWindow>(m_doc.get(), *m_settings);
    QString why;
    if (!m_frame->onCreate(&why)) {
        // Nothing of the window stays behind; the message stands on its own on the screen (and on
        // stderr, for whoever started the program from a terminal or a service), and the program
        // ends when it is dismissed.
        m_frame.reset();
        m_doc.reset();
        const QString text =
            messageText(currentLanguageSection(), UserMessage(MessageKey::StartUpFailed, {}, why), Fallback::Always);
        std::fprintf(stderr, "lucebox: %s\n",
                     QString(text).replace(QStringLiteral("\n\n"), QStringLiteral(" ")).toLocal8Bit().constData());
        if (showError) showError(text);
        return false;
    }
    m_frame->setRecentFiles(recent);
    // Kept as it changes: a program that is killed or crashes has not lost it.
    QObject::connect(m_frame.get(), &MainWindow::recentFilesChanged, &DesktopApp::saveRecentFiles);
    m_frame->showWarning = showError;
    m_frame->view()->showWarning = showError;
    // The window's first picture waits for the drawing ahead only when it is of the same project.
    if (fittedShownFirst) m_frame->view()->useRenderedAhead(m_fontFitting->renderedAhead());

    UserMessage notOpened;
    const bool opened = !named.isEmpty() && m_doc->open(named, &notOpened);
    if (!opened) {
        m_doc->setUntitled();
        m_frame->view()->showProject();
        m_doc->markClean();
    }
    MainWindow* frame = m_frame.get();
    if (!named.isEmpty() && !opened) {
        // The window opens all the same, with a new project, and says why the named one could
        // not be read once it is up.
        QTimer::singleShot(0, frame, [frame, notOpened] {
            if (frame->view()->showWarning)
                frame->view()->showWarning(messageText(frame->languageSection(), notOpened));
        });
    } else if (named.isEmpty() && !recent.isEmpty() && QFileInfo::exists(recent.first())) {
        // Reopen the most recent project once the window is up.
        QTimer::singleShot(0, frame, [frame] {
            if (!frame->recentFiles().isEmpty()) frame->openProject(frame->recentFiles().first());
        });
    }
    m_frame->showWindow();
    return true;
}
