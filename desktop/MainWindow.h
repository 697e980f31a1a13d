#pragma once
// MainWindow: the program's one window. Menu bar (eight menus), toolbar, a status bar with one
// message pane, the form view as its client. The menus' and the toolbar's commands come from one
// table (MainWindow.cpp): a command's number (its catalogue key), menu, keys, toolbar place and
// handler; adding a command is adding its row. Its own work is the interface
// language: the Language menu built from Settings.ini, the stored language the window and its
// form are made in, and every later choice applied to menus, prompts, the form and Qt's own
// dialogs. The window can be resized and maximised; the form stretches with it.
// The menu bar shows its seven titles from the start; the menus behind them are made once the
// window is on the screen (or at once when one is needed before: a title pressed, a command or
// menu asked for). The toolbar's commands and the window's shortcuts work from the start.
#include "core/settings/Catalogue.h"
#include "core/settings/SettingsStore.h"
#include "desktop/CommandIds.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <vector>

class ProjectDocument;
class FleetWindow;
class MessageForm;
class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QTranslator;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The menus, left to right.
    enum class Menu { File, Edit, View, Language, Brightness, PixelHeight, Rotation, Help };

    MainWindow(ProjectDocument* document, SettingsStore& settings);
    ~MainWindow() override;

    // Reads the language list, then builds the menu bar, the view, toolbar and status bar, and
    // applies the stored language. False when the language list is missing or invalid: then
    // nothing else is made and the window must not be used.
    bool onCreate(QString* why = nullptr);
    // Shows the window; its port list is filled once it is drawn.
    void showWindow();
    // Applies a language; remember: store it as the one to start in (the one stored already
    // needs no storing).
    void onLanguage(int command, bool remember = true);
    // The prompt of a command: LANGUAGE_INFO for the languages, "%d_INFO" otherwise.
    QString commandPrompt(int command) const;

    MessageForm* view() const { return m_view; }
    // What the status bar shows: a prompt while one is up, else the last result (or the idle
    // prompt).
    QString statusText() const;
    // A command's action and a menu (the menus are made first when they are not yet).
    QAction* action(int command);
    QMenu* menu(Menu which);
    QToolBar* toolBar() const { return m_toolBar; }
    const QString& languageSection() const { return m_language; }

    // The broker of File > Fleet for this run (lucebox --broker URL) in place of BROKER.
    void setBrokerForThisRun(const QString& url) { m_brokerForThisRun = url; }
    FleetWindow* fleetWindow() const;
    // Opening and saving, as the File menu does them (asking to save a modified project first).
    bool openProject(const QString& path);
    void setRecentFiles(const QStringList& files);
    const QStringList& recentFiles() const { return m_recent; }

    // Where error and warning boxes go (tests record them).
    std::function<void(const QString& text)> showWarning;
    // Shows the user manual (tests record where it was looked for); by default the PDF in the
    // system's viewer, or the manual's text in a window of the program's own.
    std::function<void()> showManual;

signals:
    // The recent-file list changed (a project opened or saved, an entry that could not be opened
    // dropped); not sent for setRecentFiles.
    void recentFilesChanged(const QStringList& files);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Command;
    static const std::vector<Command>& commands();

    void applyStoredLanguage();
    bool readLanguages(QString* why);
    QAction* commandAction(const Command& command);
    void buildMenuBar();
    void ensureMenus();
    void relabelMenus();
    void buildToolBar();
    void updateToolBarIcons();
    void updateToolBarNames();
    void updateTitle();
    void updateCommandStates();
    void rebuildRecentMenu();
    void rememberFile(const QString& path);
    bool refuseWhileBusy();
    bool save(const QString& path);
    // Asks to save a modified project; false when the user cancels or the save fails.
    bool saveModified();
    void warnInForm(const UserMessage& message);
    void applyQtTranslations();
    void onSettingNotStored(const UserMessage& why);
    void openRecent(int k);
    void showResult(const QString& text);
    void toggleToolBar();
    void toggleStatusBar();
    void onFileOpen();
    bool onFileSave();
    bool onFileSaveAs();
    void onFileNew();
    void onSchedule();
    void onFleet();
    // The fleet's broker: this run's (--broker), else BROKER.
    QString brokerUrl() const;
    // A command's handler, then the commands' states as it left them.
    void runCommand(void (*run)(MainWindow&));
    void onUserManual();

    ProjectDocument* m_doc;
    SettingsStore& m_settings;
    MessageForm* m_view = nullptr;
    QList<QAction*> m_menuTitles;  // the menu bar's titles (each its menu's once made)
    QHash<Menu, QMenu*> m_menus;   // empty until the menus are made
    QToolBar* m_toolBar = nullptr;
    QStringList m_languageNames;  // the Language menu's entries, the language sections
    QList<QAction*> m_languageActions;
    QHash<int, QPointer<QAction>> m_actions;  // the commands' actions by command (a deleted one reads as none)
    QList<QAction*> m_recentActions;
    QAction* m_recentPlaceholder = nullptr;
    QAction* m_recentSeparator = nullptr;
    QStringList m_recent;
    int m_languageIndex = 0;
    QString m_language;
    QTranslator* m_qtTranslator = nullptr;
    bool m_settingWarned = false;
    QLabel* m_result = nullptr;  // the status bar's last result
    QPointer<FleetWindow> m_fleet;
    QString m_brokerForThisRun;  // lucebox --broker URL
    QString m_idlePrompt;
};
