#pragma once
// CMainFrame: the program's one window. Menu bar (seven menus by position), toolbar, a status
// bar with one message pane, the form view as its client. Its own work is the interface
// language: the Language menu built from Settings.ini, the stored language applied once the
// event loop runs, and every later choice applied to menus, prompts and the form.
#include <QMainWindow>
#include <QStringList>

#include <functional>

class CGlintraDoc;
class CGlintraView;
class QAction;
class QMenu;
class QToolBar;

enum FrameCommand {
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_MRU_FIRST = 57616,
    ID_APP_EXIT = 57665,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_HELP_MANUAL = 57670,
    ID_LANGUAGE_FIRST = 32771,
    ID_IDLE_PROMPT = 57345,
};

// The most languages the menu holds: commands 32771 to 32899.
constexpr int kMaxLanguages = 129;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(CGlintraDoc* document);

    // Creates the view, toolbar and status bar and builds the Language menu. False when the
    // language list is missing or invalid: the window must not be used.
    bool OnCreate();
    bool BuildLanguageMenu();
    void OnApplyLanguage();
    void OnLanguage(int command);
    // The prompt of a command: LANGUAGE_INFO for the languages, "%d_INFO" otherwise.
    QString GetMessageString(int command) const;

    CGlintraView* view() const { return m_view; }
    QAction* action(int command) const;
    QMenu* menu(int position) const;
    const QString& languageSection() const { return m_language; }
    int languageIndex() const { return m_languageIndex; }

    // Opening and saving, as the File menu does them (asking to save a modified project first).
    bool OpenProject(const QString& path);
    void SetRecentFiles(const QStringList& files);
    const QStringList& recentFiles() const { return m_recent; }

    // Where error and warning boxes go (tests record them).
    std::function<void(const QString& text)> showWarning;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* addCommand(QMenu* menu, int command, const QString& text);
    void buildMenus();
    void buildToolBar();
    void updateTitle();
    void updateCommandStates();
    void rebuildRecentMenu();
    void rememberFile(const QString& path);
    bool refuseWhileBusy();
    void onCommand(int command);
    void onFileOpen();
    bool onFileSave();
    bool onFileSaveAs();
    void onUserManual();

    CGlintraDoc* m_doc;
    CGlintraView* m_view = nullptr;
    QList<QMenu*> m_menus;
    QToolBar* m_toolBar = nullptr;
    QList<QAction*> m_languageActions;
    QList<QAction*> m_recentActions;
    QAction* m_recentPlaceholder = nullptr;
    QAction* m_recentSeparator = nullptr;
    QStringList m_recent;
    int m_languageIndex = 0;
    QString m_language;
};
