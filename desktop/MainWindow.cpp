#include "desktop/MainWindow.h"

#include "core/render/SignImageBuilder.h"
#include "core/settings/Catalogue.h"
#include "core/settings/SettingsPath.h"
#include "core/sign/ExportFile.h"
#include "desktop/AfterFirstPaint.h"
#include "desktop/FileChooser.h"
#include "desktop/FleetWindow.h"
#include "desktop/ManualWindow.h"
#include "desktop/MessageForm.h"
#include "desktop/ProjectDocument.h"
#include "desktop/ScheduleDialog.h"
#include "desktop/SpokenName.h"
#include "desktop/ToolbarIcons.h"
#include "desktop/WarningBox.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTranslator>
#include <QUrl>

#include <climits>
#include <optional>

namespace {

// The menus' titles in the catalogue, left to right.
const struct {
    MainWindow::Menu menu;
    const char* titleKey;
} kMenus[] = {{MainWindow::Menu::File, "MENU1_TITLE"},       {MainWindow::Menu::Edit, "MENU_EDIT_TITLE"},
              {MainWindow::Menu::View, "MENU2_TITLE"},       {MainWindow::Menu::Language, "MENU3_TITLE"},
              {MainWindow::Menu::Brightness, "MENU4_TITLE"}, {MainWindow::Menu::PixelHeight, "MENU5_TITLE"},
              {MainWindow::Menu::Rotation, "MENU6_TITLE"},   {MainWindow::Menu::Help, "MENU7_TITLE"}};

// A path shortened to at most 30 characters for the File menu, keeping the file name.
QString abbreviatePath(const QString& path)
{
    constexpr int kMax = 30;
    if (path.size() <= kMax) return path;
    const QString name = QFileInfo(path).fileName();
    if (name.size() + 4 <= kMax) return QStringLiteral(".../") + name;
    return name.left(kMax - 3) + QStringLiteral("...");
}

}  // namespace

MainWindow::MainWindow(ProjectDocument* document, SettingsStore& settings)
    : QMainWindow(nullptr), m_doc(document), m_settings(settings)
{
    setAcceptDrops(true);
    showWarning = [this](const QString& text) { showWarningBox(this, text); };
    showManual = [this] { onUserManual(); };
    connect(m_doc, &ProjectDocument::titleChanged, this, &MainWindow::updateTitle);
    connect(m_doc, &ProjectDocument::pathUsed, this, &MainWindow::rememberFile);
}

MainWindow::~MainWindow()
{
    if (m_qtTranslator) QCoreApplication::removeTranslator(m_qtTranslator);
}

namespace {

// A menu text "Label\tKeys" shows Label with the keys beside it, as a shortcut of the item's own
// (so a screen reader hears the label as the name and the keys as the shortcut). The keys are
// shown only: the window's shortcuts run the commands. Keys Qt cannot read stay in the text.
void setCommandText(QAction* a, const QString& text)
{
    const qsizetype tab = text.indexOf(u'\t');
    QKeySequence keys;
    if (tab >= 0) {
        const QString written = text.mid(tab + 1).trimmed();
        keys = QKeySequence::fromString(written, QKeySequence::PortableText);
        if (keys.toString(QKeySequence::PortableText).compare(written, Qt::CaseInsensitive) != 0) keys = QKeySequence();
    }
    a->setText(keys.isEmpty() ? text : text.left(tab));
    a->setShortcut(keys);
    a->setShortcutContext(Qt::WidgetShortcut);
}

}  // namespace

// One command of the menus and the toolbar. The File menu's recent files stand where the row
// kRecentFileFirst stands (it has no handler of its own).
struct MainWindow::Command {
    int id;  // its number: the catalogue's "%d_TITLE" and "%d_INFO", the toolbar's icon
    Menu menu;
    const char* keys;  // the window's shortcut ("" none); the menu shows the catalogue's words for it
    bool separatorBefore;
    bool onToolBar;
    void (*run)(MainWindow&);
    bool (*checked)(const MainWindow&);  // set for a command that is checked or not
    bool (*enabled)(const MainWindow&);  // unset: always
};

const std::vector<MainWindow::Command>& MainWindow::commands()
{
    using W = MainWindow;
    using R = const MainWindow&;
    static constexpr auto brightness = [](R w, int level) { return w.m_view->record().brightness == level; };
    static constexpr auto height = [](R w, int h) { return w.m_view->record().pixelHeight == h; };
    static constexpr auto rotation = [](R w, int degrees) { return w.m_view->record().rotation == degrees; };
    // The pixel height in force is checked and greyed.
    static const std::vector<Command> kCommands = {
        {kFileNew, Menu::File, "Ctrl+N", false, false, [](W& w) { w.onFileNew(); }, nullptr, nullptr},
        {kFileOpen, Menu::File, "Ctrl+O", false, true, [](W& w) { w.onFileOpen(); }, nullptr, nullptr},
        {kFileSave, Menu::File, "Ctrl+S", false, true, [](W& w) { w.onFileSave(); }, nullptr, nullptr},
        {kFileSaveAs, Menu::File, "", false, true, [](W& w) { w.onFileSaveAs(); }, nullptr, nullptr},
        {kFileSchedule, Menu::File, "", false, false, [](W& w) { w.onSchedule(); }, nullptr, nullptr},
        {kFileFleet, Menu::File, "", false, true, [](W& w) { w.onFleet(); }, nullptr, nullptr},
        {kFileBroker, Menu::File, "", false, false,
         [](W& w) {
             if (editBrokerSettings(&w, w.m_language, w.m_settings) && w.m_fleet) w.m_fleet->close();
         },
         nullptr, nullptr},
        {kRecentFileFirst, Menu::File, "", true, false, nullptr, nullptr, nullptr},
        {kAppExit, Menu::File, "", true, false, [](W& w) { w.close(); }, nullptr, nullptr},
        {kEditUndo, Menu::Edit, "Ctrl+Z", false, false, [](W& w) { w.m_view->undo(); }, nullptr,
         [](R w) { return w.m_view->canUndo(); }},
        {kEditRedo, Menu::Edit, "Ctrl+Y", false, false, [](W& w) { w.m_view->redo(); }, nullptr,
         [](R w) { return w.m_view->canRedo(); }},
        {kViewToolBar, Menu::View, "", false, false, [](W& w) { w.toggleToolBar(); },
         [](R w) { return w.m_toolBar && w.m_toolBar->isVisible(); }, nullptr},
        {kViewStatusBar, Menu::View, "", false, false, [](W& w) { w.toggleStatusBar(); },
         [](R w) { return w.statusBar()->isVisible(); }, nullptr},
        {kBrightness1, Menu::Brightness, "", false, false, [](W& w) { w.m_view->chooseBrightness(1); },
         [](R w) { return brightness(w, 1); }, nullptr},
        {kBrightness1 + 1, Menu::Brightness, "", false, false, [](W& w) { w.m_view->chooseBrightness(2); },
         [](R w) { return brightness(w, 2); }, nullptr},
        {kBrightness1 + 2, Menu::Brightness, "", false, false, [](W& w) { w.m_view->chooseBrightness(3); },
         [](R w) { return brightness(w, 3); }, nullptr},
        {kBrightness1 + 3, Menu::Brightness, "", false, false, [](W& w) { w.m_view->chooseBrightness(4); },
         [](R w) { return brightness(w, 4); }, nullptr},
        {kBrightness5, Menu::Brightness, "", false, false, [](W& w) { w.m_view->chooseBrightness(5); },
         [](R w) { return brightness(w, 5); }, nullptr},
        {kPixelHeight12, Menu::PixelHeight, "", false, false, [](W& w) { w.m_view->choosePixelHeight(12); },
         [](R w) { return height(w, 12); }, [](R w) { return !height(w, 12); }},
        {kPixelHeight16, Menu::PixelHeight, "", false, false, [](W& w) { w.m_view->choosePixelHeight(16); },
         [](R w) { return height(w, 16); }, [](R w) { return !height(w, 16); }},
        {kRotate0, Menu::Rotation, "", false, true, [](W& w) { w.m_view->chooseRotation(0); },
         [](R w) { return rotation(w, 0); }, nullptr},
        {kRotate90, Menu::Rotation, "", false, true, [](W& w) { w.m_view->chooseRotation(90); },
         [](R w) { return rotation(w, 90); }, nullptr},
        {kRotate180, Menu::Rotation, "", false, true, [](W& w) { w.m_view->chooseRotation(180); },
         [](R w) { return rotation(w, 180); }, nullptr},
        {kRotate270, Menu::Rotation, "", false, true, [](W& w) { w.m_view->chooseRotation(270); },
         [](R w) { return rotation(w, 270); }, nullptr},
        {kHelpManual, Menu::Help, "", false, true,
         [](W& w) {
             if (w.showManual) w.showManual();
         },
         nullptr, nullptr},
    };
    return kCommands;
}

QAction* MainWindow::commandAction(const Command& command)
{
    if (QAction* made = m_actions.value(command.id)) return made;
    auto* a = new QAction(this);
    setCommandText(a, lookupText(m_language, QStringLiteral("%1_TITLE").arg(command.id)));
    a->setCheckable(command.checked != nullptr);
    a->setProperty("commandId", command.id);
    a->setObjectName(QStringLiteral("cmd%1").arg(command.id));
    m_actions.insert(command.id, a);
    // Queued: a command that opens a window (a prompt, a file chooser) runs after the caller has
    // its answer, so an assistive technology pressing the item is not left waiting for the window.
    connect(
        a, &QAction::triggered, this, [this, run = command.run] { runCommand(run); }, Qt::QueuedConnection);
    const int id = command.id;
    connect(a, &QAction::hovered, this, [this, id] { statusBar()->showMessage(commandPrompt(id)); });
    return a;
}

QAction* MainWindow::action(int command)
{
    ensureMenus();
    return m_actions.value(command);
}

QMenu* MainWindow::menu(Menu which)
{
    ensureMenus();
    return m_menus.value(which);
}

void MainWindow::buildMenuBar()
{
    // The titles alone: a title pressed before the menus are made has its menu made and opened.
    for (int pos = 0; pos < int(std::size(kMenus)); ++pos) {
        QAction* title = menuBar()->addAction(lookupText(m_language, QLatin1String(kMenus[pos].titleKey)));
        m_menuTitles.append(title);
        connect(title, &QAction::triggered, this, [this, pos] {
            QTimer::singleShot(0, this, [this, pos] {
                ensureMenus();
                if (menuBar()->isVisible()) menuBar()->setActiveAction(m_menuTitles[pos]);
            });
        });
    }
    // The commands' keys work from the start, before the menus are made.
    for (const Command& c : commands()) {
        if (!*c.keys) continue;
        auto* shortcut = new QShortcut(QKeySequence(QLatin1String(c.keys)), this);
        connect(shortcut, &QShortcut::activated, this, [this, run = c.run] { runCommand(run); });
    }
}

void MainWindow::ensureMenus()
{
    if (!m_menus.isEmpty() || m_menuTitles.isEmpty()) return;
    for (int pos = 0; pos < m_menuTitles.size(); ++pos) {
        QAction* placeholder = m_menuTitles[pos];
        auto* m = new QMenu(placeholder->text(), menuBar());
        menuBar()->insertMenu(placeholder, m);
        menuBar()->removeAction(placeholder);
        placeholder->deleteLater();  // it may be the one being pressed
        m_menuTitles[pos] = m->menuAction();
        m_menus.insert(kMenus[pos].menu, m);
        connect(m, &QMenu::aboutToShow, this, &MainWindow::updateCommandStates);
        // When a menu closes, the status bar returns to its idle prompt.
        connect(m, &QMenu::aboutToHide, this, [this] { statusBar()->clearMessage(); });
    }
    for (const Command& c : commands()) {
        QMenu* m = m_menus.value(c.menu);
        QAction* separator = c.separatorBefore ? m->addSeparator() : nullptr;
        if (c.id == kRecentFileFirst) {
            // The recent files go between this place and the next separator.
            m_recentPlaceholder = new QAction(messageText(m_language, UserMessage(MessageKey::RecentFiles)), m);
            m_recentPlaceholder->setEnabled(false);
            m->addAction(m_recentPlaceholder);
            continue;
        }
        m->addAction(commandAction(c));
        if (c.id == kAppExit) m_recentSeparator = separator;  // the recent files end above it
    }
    auto* group = new QActionGroup(this);
    QMenu* languages = m_menus.value(Menu::Language);
    for (int p = 0; p < m_languageNames.size(); ++p) {
        auto* a = new QAction(m_languageNames[p], this);
        const int command = kLanguageFirst + p;
        a->setCheckable(true);
        a->setProperty("commandId", command);
        a->setObjectName(QStringLiteral("cmd%1").arg(command));
        m_actions.insert(command, a);
        connect(
            a, &QAction::triggered, this, [this, command] { onLanguage(command); }, Qt::QueuedConnection);
        connect(a, &QAction::hovered, this, [this, command] { statusBar()->showMessage(commandPrompt(command)); });
        group->addAction(a);
        languages->addAction(a);
        m_languageActions.append(a);
    }
    rebuildRecentMenu();
    updateCommandStates();
}

void MainWindow::buildToolBar()
{
    m_toolBar = addToolBar(QString());
    m_toolBar->setObjectName(QStringLiteral("toolbar128"));
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(16, 15));
    // The toolbar's own show/hide switch is the View menu's command.
    m_toolBar->toggleViewAction()->setVisible(false);
    // The toolbar's commands are made here (the menus take the same ones when they are made); a
    // separator between the commands of different menus.
    std::optional<Menu> last;
    for (const Command& c : commands()) {
        if (!c.onToolBar) continue;
        if (last && *last != c.menu) m_toolBar->addSeparator();
        last = c.menu;
        QAction* a = commandAction(c);
        m_toolBar->addAction(a);
        // Tooltips are looked up when asked for, in the language in force.
        if (QWidget* button = m_toolBar->widgetForAction(a)) {
            button->setProperty("commandId", c.id);
            button->installEventFilter(this);
        }
    }
    updateToolBarIcons();
}

void MainWindow::updateToolBarIcons()
{
    if (!m_toolBar) return;
    for (QAction* a : m_toolBar->actions()) {
        const int command = a->property("commandId").toInt();
        if (command) a->setIcon(toolbarIcon(command, palette()));
    }
}

void MainWindow::updateToolBarNames()
{
    // A screen reader hears a button by its command and reads its tooltip as the description.
    for (QAction* a : m_toolBar->actions()) {
        const int command = a->property("commandId").toInt();
        QWidget* button = command ? m_toolBar->widgetForAction(a) : nullptr;
        if (!button) continue;
        button->setAccessibleName(spokenName(a->text()));
        button->setAccessibleDescription(commandPrompt(command).left(79));
    }
    // The button Qt shows when the window is too narrow for every tool.
    if (auto* more = m_toolBar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(messageText(m_language, UserMessage(MessageKey::MoreTools)));
}

bool MainWindow::onCreate(QString* why)
{
    // The language list is checked before anything else is made: a start-up that fails leaves
    // no window behind and writes nothing.
    if (!readLanguages(why)) return false;
    // Everything is made in the stored language's words from the start.
    m_language = m_languageNames.value(m_languageIndex);
    buildMenuBar();
    // The form is made in the stored language (applied to the rest of the window below).
    m_view = new MessageForm(m_doc, m_settings, m_languageNames.value(m_languageIndex), this);
    setCentralWidget(m_view);
    buildToolBar();
    // The last result (a transfer's, an export's) stays in the status bar until the next one; a
    // prompt shows over it while a menu item or a tool is pointed at, and the result comes back.
    // A long one wraps: the bar grows to show it whole.
    m_result = new QLabel(statusBar());
    m_result->setObjectName(QStringLiteral("statusResult"));
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusBar()->addWidget(m_result, 1);
    showResult(QString());
    connect(m_view, &MessageForm::busyChanged, this, &MainWindow::updateCommandStates);
    // The toolbar's checked buttons (the rotation) follow a project however it was opened (after
    // the form has shown it).
    connect(m_doc, &ProjectDocument::loaded, this, &MainWindow::updateCommandStates);
    connect(m_view, &MessageForm::statusMessage, this, &MainWindow::showResult);
    connect(m_view, &MessageForm::undoStateChanged, this, &MainWindow::updateCommandStates);
    connect(m_view, &MessageForm::settingNotStored, this, &MainWindow::onSettingNotStored);
    rebuildRecentMenu();
    updateTitle();
    // The stored language is applied before anything is laid out or shown: the window is
    // measured once, in the words it shows.
    applyStoredLanguage();
    return true;
}

bool MainWindow::readLanguages(QString* why)
{
    const int count = lookupInt(QStringLiteral("LANGUAGE"), QStringLiteral("LANGUAGE_COUNT"), 0);
    m_languageIndex = lookupInt(QStringLiteral("LANGUAGE"), QStringLiteral("LANGUAGE_INDEX"), 0);
    // Past 129 languages the commands would run into the brightness commands: the menu keeps
    // the first 129.
    const int shown = std::min(count, kMaxLanguages);
    if (count <= 0 || unsigned(m_languageIndex) >= unsigned(shown)) {
        // Said in the file's own terms: the user or an administrator mends it there.
        if (why) {
            // The catalogue lives in that file: without it there is nothing to word this in but
            // the program's own English.
            const QFileInfo info(settingsPath());
            const QString file = QDir::toNativeSeparators(settingsPath());
            *why = !info.exists()       ? QStringLiteral("%1: there is no such settings file").arg(file)
                   : !info.isReadable() ? QStringLiteral("%1: the settings file cannot be read").arg(file)
                   : count <= 0 ? QStringLiteral("%1: [LANGUAGE] LANGUAGE_COUNT is missing or not above 0").arg(file)
                                : QStringLiteral("%1: LANGUAGE_INDEX=%2, but there are %3 languages")
                                      .arg(file)
                                      .arg(m_languageIndex)
                                      .arg(shown);
        }
        return false;
    }
    for (int p = 0; p < shown; ++p)
        m_languageNames << lookupText(QStringLiteral("LANGUAGE"), QStringLiteral("LANGUAGE_NAME%1").arg(p + 1));
    return true;
}

void MainWindow::applyStoredLanguage()
{
    const int index = m_languageIndex;
    m_languageIndex = INT_MAX;                  // so that applying the stored one is a change
    onLanguage(kLanguageFirst + index, false);  // the stored one
}

void MainWindow::showWindow()
{
    updateCommandStates();  // the toolbar's checked buttons as the project shown has them
    show();
    // The port list follows once the window is drawn (its devices take a moment to look through),
    // and so does the icon the window manager shows for it (drawn at three sizes), the program's
    // icon for every window it opens.
    AfterFirstPaint::run(windowHandle(), [frame = QPointer<MainWindow>(this)] {
        if (!frame) return;
        frame->ensureMenus();
        if (QGuiApplication::windowIcon().isNull()) QGuiApplication::setWindowIcon(applicationIcon());
        frame->m_view->ports()->refresh();
    });
}

void MainWindow::onLanguage(int command, bool remember)
{
    if (command - kLanguageFirst == m_languageIndex) return;
    m_languageIndex = command - kLanguageFirst;
    m_language = m_languageNames.value(m_languageIndex);
    applyQtTranslations();
    relabelMenus();
    UserMessage reason;
    if (remember && !m_settings.storeLanguageIndex(m_languageIndex, &reason)) onSettingNotStored(reason);
    updateCommandStates();
    // A language the user picks is named in the status bar until the next prompt; the one the
    // program starts in is not (the idle prompt stands there).
    if (m_result && m_result->text() == m_idlePrompt) showResult(QString());  // in the new words
    if (remember) statusBar()->showMessage(m_language);
    m_view->onLanguageChanged(m_language);
    updateToolBarNames();
    updateTitle();
}

void MainWindow::relabelMenus()
{
    for (int pos = 0; pos < m_menuTitles.size(); ++pos)
        m_menuTitles[pos]->setText(lookupText(m_language, QLatin1String(kMenus[pos].titleKey)));
    // Every command made so far; the languages keep their own names.
    for (const Command& c : commands())
        if (QAction* a = m_actions.value(c.id))
            setCommandText(a, lookupText(m_language, QStringLiteral("%1_TITLE").arg(c.id)));
    // The recent-file placeholder speaks the language too.
    if (m_recentPlaceholder)
        m_recentPlaceholder->setText(messageText(m_language, UserMessage(MessageKey::RecentFiles)));
}

void MainWindow::applyQtTranslations()
{
    // Qt's own dialogs and buttons (file chooser, Yes/No/Cancel) follow the language: its section
    // names its locale (LOCALE=zh_CN), and Qt's translations for it are loaded.
    if (m_qtTranslator) {
        QCoreApplication::removeTranslator(m_qtTranslator);
        delete m_qtTranslator;
        m_qtTranslator = nullptr;
    }
    const QString locale = lookupText(m_language, QStringLiteral("LOCALE"));
    if (locale.isEmpty()) return;
    QLocale::setDefault(QLocale(locale));
    auto* translator = new QTranslator(this);
    if (translator->load(QLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        m_qtTranslator = translator;
    } else {
        delete translator;
    }
}

QString MainWindow::commandPrompt(int command) const
{
    if (command >= kLanguageFirst && command <= kLanguageLast)
        return lookupText(QStringLiteral("LANGUAGE"),
                          QStringLiteral("LANGUAGE_INFO%1").arg(command - kLanguageFirst + 1));
    return lookupText(m_language, QStringLiteral("%1_INFO").arg(command));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Leave || event->type() == QEvent::MouseButtonPress) &&
        watched->property("commandId").toInt()) {
        // The tool's prompt goes when the pointer leaves or the tool is pressed (the window it
        // opens may come up under the pointer); the result comes back.
        statusBar()->clearMessage();
    } else if (event->type() == QEvent::ToolTip) {
        const int command = watched->property("commandId").toInt();
        const QString text = command ? commandPrompt(command).left(79) : QString();
        auto* help = static_cast<QHelpEvent*>(event);
        if (text.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), text, static_cast<QWidget*>(watched));
        statusBar()->showMessage(commandPrompt(command));
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::changeEvent(QEvent* event)
{
    // A new colour scheme (a dark theme) redraws the program's own icons in its colours.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) updateToolBarIcons();
    QMainWindow::changeEvent(event);
}

void MainWindow::updateTitle()
{
    // "[*]" is where Qt shows the usual mark of unsaved changes.
    setWindowTitle(
        QStringLiteral("Lucebox v%1 - %2[*]").arg(QStringLiteral(LUCEBOX_VERSION), m_doc->title(m_language)));
    setWindowModified(m_doc->hasUnsavedChanges());
}

void MainWindow::updateCommandStates()
{
    if (!m_view) return;
    // The commands made so far (the menus' others are set when the menus are made).
    for (const Command& c : commands()) {
        QAction* a = m_actions.value(c.id);
        if (!a) continue;
        if (c.checked) a->setChecked(c.checked(*this));
        if (c.enabled) a->setEnabled(c.enabled(*this));
    }
    for (int p = 0; p < m_languageActions.size(); ++p) m_languageActions[p]->setChecked(p == m_languageIndex);
}

void MainWindow::setRecentFiles(const QStringList& files)
{
    m_recent = files.mid(0, 4);
    rebuildRecentMenu();
}

void MainWindow::rememberFile(const QString& path)
{
    m_recent.removeAll(path);
    m_recent.prepend(path);
    while (m_recent.size() > 4) m_recent.removeLast();
    rebuildRecentMenu();
    emit recentFilesChanged(m_recent);
}

void MainWindow::rebuildRecentMenu()
{
    QMenu* file = m_menus.value(Menu::File);
    if (!file) return;
    for (QAction* a : m_recentActions) delete a;
    m_recentActions.clear();
    m_recentPlaceholder->setVisible(m_recent.isEmpty());
    for (int k = 0; k < m_recent.size(); ++k) {
        QAction* a = new QAction(QStringLiteral("&%1 %2").arg(k + 1).arg(abbreviatePath(m_recent[k])), file);
        a->setProperty("commandId", kRecentFileFirst + k);
        const int command = kRecentFileFirst + k;
        connect(
            a, &QAction::triggered, this, [this, k] { openRecent(k); }, Qt::QueuedConnection);
        connect(a, &QAction::hovered, this, [this, command] { statusBar()->showMessage(commandPrompt(command)); });
        file->insertAction(m_recentSeparator, a);
        m_recentActions.append(a);
    }
}

bool MainWindow::refuseWhileBusy()
{
    if (!m_view->isBusy()) return false;
    // The transfer works on this project and this window: they stay until it ends.
    if (showWarning) showWarning(messageText(m_language, UserMessage(MessageKey::TransferRunning)));
    return true;
}

void MainWindow::onSettingNotStored(const UserMessage& why)
{
    // The choice holds for this run; the file keeps what it had. Said once in a box, then in the
    // status bar.
    const QString text = messageText(m_language, why);
    if (!m_settingWarned && showWarning) showWarning(text);
    m_settingWarned = true;
    showResult(text.section(u'\n', 0, 0));
}

void MainWindow::openRecent(int k)
{
    if (k >= m_recent.size() || refuseWhileBusy() || !saveModified()) return;
    const QString path = m_recent[k];
    if (!openProject(path)) {
        m_recent.removeAll(path);
        rebuildRecentMenu();
        emit recentFilesChanged(m_recent);
    }
}

void MainWindow::toggleToolBar() { m_toolBar->setVisible(!m_toolBar->isVisible()); }

void MainWindow::showResult(const QString& text)
{
    // Nothing to say: the idle prompt, in the language in force.
    m_idlePrompt = commandPrompt(kIdlePrompt);
    m_result->setText(text.isEmpty() ? m_idlePrompt : text);
    statusBar()->clearMessage();
}

QString MainWindow::statusText() const
{
    const QString prompt = statusBar()->currentMessage();
    return prompt.isEmpty() ? m_result->text() : prompt;
}

void MainWindow::toggleStatusBar() { statusBar()->setVisible(!statusBar()->isVisible()); }

void MainWindow::onSchedule()
{
    // A window of its own beside the form: the form stays usable while a schedule is planned.
    const QString folder = m_doc->path().isEmpty() ? QDir::currentPath() : QFileInfo(m_doc->path()).absolutePath();
    auto* dialog = new ScheduleDialog(m_language, folder, m_settings.configuration(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const Configuration& c = m_settings.configuration();
    dialog->setBroker(brokerUrl(), c.brokerUser, c.brokerCaFile);
    dialog->show();
}

FleetWindow* MainWindow::fleetWindow() const { return m_fleet.data(); }

QString MainWindow::brokerUrl() const
{
    return m_brokerForThisRun.isEmpty() ? m_settings.configuration().broker : m_brokerForThisRun;
}

void MainWindow::runCommand(void (*run)(MainWindow&))
{
    run(*this);
    updateCommandStates();
}

void MainWindow::onFleet()
{
    // One window, raised when it is open already; it connects once it is on the screen.
    if (m_fleet) {
        m_fleet->raise();
        m_fleet->activateWindow();
        return;
    }
    auto code = [this](QByteArray& out, UserMessage* why) {
        m_view->writeControlsToRecord();
        SignImage image;
        if (!buildSignImage(m_view->record(), m_view->logoImages(), image, why)) return false;
        out = buildExportFile(image, QDateTime::currentDateTime());
        return true;
    };
    m_fleet = new FleetWindow(m_language, m_settings.configuration(), brokerUrl(), code, this);
    m_fleet->setAttribute(Qt::WA_DeleteOnClose);
    m_fleet->show();
    QTimer::singleShot(0, m_fleet, [fleet = m_fleet] {
        if (fleet) fleet->connectToBroker();
    });
}

void MainWindow::warnInForm(const UserMessage& message)
{
    // Failures of opening and saving show where the form's warnings show.
    if (m_view->showWarning) m_view->showWarning(messageText(m_language, message));
}

bool MainWindow::save(const QString& path)
{
    UserMessage error;
    if (m_doc->save(path, &error)) return true;
    warnInForm(error);
    return false;
}

bool MainWindow::saveModified() { return m_doc->saveModified(this, m_language, m_view->showWarning); }

bool MainWindow::openProject(const QString& path)
{
    if (refuseWhileBusy()) return false;
    UserMessage error;
    if (m_doc->open(path, &error)) return true;
    warnInForm(error);
    return false;
}

void MainWindow::onFileNew()
{
    if (refuseWhileBusy() || !saveModified()) return;
    m_doc->startNew();
}

void MainWindow::onFileOpen()
{
    if (refuseWhileBusy() || !saveModified()) return;
    const QString path = chooseFileToOpen(this, QString(), m_doc->folder(), m_doc->fileFilter(m_language));
    if (!path.isEmpty()) openProject(path);
}

bool MainWindow::onFileSave()
{
    if (m_doc->path().isEmpty()) return onFileSaveAs();
    return save(m_doc->path());
}

bool MainWindow::onFileSaveAs()
{
    QString path = chooseFileToSave(this, QString(), QDir(m_doc->folder()).filePath(m_doc->title(m_language)),
                                    m_doc->fileFilter(m_language));
    if (path.isEmpty()) return false;
    if (!path.endsWith(QLatin1String(".zt4"), Qt::CaseInsensitive)) path += QStringLiteral(".zt4");
    return save(path);
}

void MainWindow::onUserManual()
{
    // The manual in a window of the program's own, in the language in force; it works without a
    // PDF viewer, and offers the PDF when there is one.
    const QString locale = lookupText(m_language, QStringLiteral("LOCALE"));
    ManualWindow::Manual manual = ManualWindow::find(locale);
    if (manual.markdown.isEmpty()) {
        if (showWarning)
            showWarning(messageText(m_language, UserMessage(MessageKey::ManualMissing, {manual.lookedFor})));
        return;
    }
    auto* window = new ManualWindow(
        manual, messageText(m_language, UserMessage(MessageKey::ManualTitle)),
        [this](const QString& file) {
            return messageText(m_language, UserMessage(MessageKey::PdfViewerMissing, {file}));
        },
        this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (refuseWhileBusy() || !saveModified()) {
        event->ignore();
        return;
    }
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls() && event->mimeData()->urls().value(0).isLocalFile()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QString path = event->mimeData()->urls().value(0).toLocalFile();
    if (path.isEmpty() || refuseWhileBusy() || !saveModified()) return;
    event->acceptProposedAction();
    openProject(path);
}
