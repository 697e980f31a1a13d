/*
 * Drives the desktop program's main window through the UiTest fixture and checks what a user would
 * see: captions, menus, prompts, titles and warnings, along with what ends up in the settings and
 * project files. A test usually starts the program with a settings text, command-line files and a
 * list of recent projects, then triggers an action or sends an event and compares widgets,
 * document and files. Menu commands are queued for the event loop, so settle() has to stand
 * between a trigger() and its checks. The running program lives in m_app, and a test that starts
 * it a second time resets m_app first.
 */
#include "core/project/LogoSettings.h"
#include "core/project/ProjectFile.h"
#include "core/settings/IniFile.h"
#include "core/settings/SettingsPath.h"
#include "desktop/LogoDialog.h"
#include "desktop/MainWindow.h"
#include "desktop/ProjectDocument.h"
#include "tests/desktop/UiFixture.h"
#include "tests/render/BmpWriter.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHelpEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QUrl>

#include <algorithm>

#include <sys/stat.h>

namespace {

using FrameTest = UiTest;

// The menu bar's titles that have their menu.
qsizetype menusMade(QMenuBar* bar)
{
    // An action without a menu gives a null pointer, which counts as false, so bare titles are
    // left out of the number.
    return std::count_if(bar->actions().cbegin(), bar->actions().cend(), [](QAction* a) { return a->menu(); });
}

// LANGUAGE_INDEX counts from 0 while the LANGUAGE_NAME and LANGUAGE_INFO keys count from 1, so
// index 1 picks LANGUAGE_NAME2, Deutsch, whose captions come from the section of that name. The
// Chinese section leaves out several keys that the other two have, and none of the three has a
// caption for the download button; the tests rely on such gaps.
const QByteArray kThreeLanguages =
    "[LANGUAGE]\nLANGUAGE_COUNT=3\nLANGUAGE_INDEX=1\n"
    "LANGUAGE_NAME1=English\nLANGUAGE_NAME2=Deutsch\nLANGUAGE_NAME3=中文\n"
    "LANGUAGE_INFO1=Englisch\nLANGUAGE_INFO2=Die Oberfläche auf Deutsch\nLANGUAGE_INFO3=中文界面\n"
    "[English]\nMENU1_TITLE=&File\n57601_TITLE=&Open...\tCtrl+O\n57601_INFO=Open a project\n1509_TITLE=&Send\n"
    "CONTENT_TYPE_TEXT=Text\nCONTENT_TYPE_IMAGE=Picture\nACTION_6=Snow\nEMBEDED_14=Logo right\n1000_TITLE=Used\n"
    "[Deutsch]\nMENU1_TITLE=&Datei\n57601_TITLE=Ö&ffnen...\tStrg+O\n57601_INFO=Ein Projekt öffnen\n1509_TITLE=&Senden\n"
    "CONTENT_TYPE_TEXT=Text\nCONTENT_TYPE_IMAGE=Bild\nACTION_6=Schnee\nEMBEDED_14=Logo rechts\n1000_TITLE=Belegt\n"
    "[中文]\nMENU1_TITLE=文件(&F)\n1509_TITLE=发送(&S)\nCONTENT_TYPE_IMAGE=图形\nACTION_6=雪花\n";

TEST_F(FrameTest, ThreeLanguagesWithTheSecondInForce)
{
    ASSERT_TRUE(start(kThreeLanguages));
    // The menu's actions follow the order of the list in the settings, counted from 0, so
    // actions()[1] is LANGUAGE_NAME2.
    QMenu* languages = frame()->menu(MainWindow::Menu::Language);
    ASSERT_EQ(languages->actions().size(), 3);
    EXPECT_EQ(languages->actions()[1]->text(), "Deutsch");
    EXPECT_FALSE(languages->actions()[0]->isChecked());
    EXPECT_TRUE(languages->actions()[1]->isChecked());
    EXPECT_EQ(frame()->menu(MainWindow::Menu::File)->title(), "&Datei");
    // Keys Qt cannot read stay in the text; keys it reads become the item's shortcut, shown
    // beside a name of its own.
    EXPECT_EQ(frame()->action(57601)->text(), QString::fromUtf8("Ö&ffnen...\tStrg+O"));
    EXPECT_EQ(control<QPushButton>(kSendButton)->text(), "&Senden");
    EXPECT_EQ(tableRow(0).contentType->itemText(1), "Bild");
    // The box's caption is put together from 1000_TITLE and the usage count, so a language switch
    // has to rebuild it rather than just replace it.
    EXPECT_EQ(control<QGroupBox>(1000)->title(), "Belegt 0 / 4096");
    // The language the program starts in is not named in the status bar (the idle prompt, which
    // this section lacks, stands there).
    EXPECT_EQ(frame()->statusText(), "");
    // The default of -1 tells a key that is not there from a stored index 0.
    EXPECT_EQ(IniFile(path("Settings.ini")).readInt("LANGUAGE", "LANGUAGE_INDEX", -1), 1);
    // A key the section lacks leaves its caption blank.
    EXPECT_EQ(control<QPushButton>(kDownloadButton)->text(), QString());

    frame()->menu(MainWindow::Menu::Language)->actions()[0]->trigger();
    settle();
    EXPECT_EQ(frame()->action(57601)->text(), "&Open...");
    // The English caption is split at its tab: "&Open..." stays as the text and "Ctrl+O" becomes
    // the shortcut. The German "Strg+O" above was left whole.
    EXPECT_EQ(frame()->action(57601)->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    // One the user picks is, until the next prompt.
    EXPECT_EQ(frame()->statusText(), "English");
}

TEST_F(FrameTest, TheMenusAreMadeOnceTheWindowIsDrawnAndATitlePressedBeforeOpensItsMenu)
{
    // A window on the screen has its eight menus.
    ASSERT_TRUE(start(kThreeLanguages));
    EXPECT_EQ(menusMade(frame()->menuBar()), 8);

    // One not yet drawn shows the titles in its language, and its toolbar and shortcuts work.
    const SettingsStore settings;
    // The window is given a pointer to the document, so the document is declared first; locals are
    // destroyed in reverse order and the window goes before it.
    ProjectDocument document(settings.configuration());
    MainWindow window(&document, const_cast<SettingsStore&>(settings));
    ASSERT_TRUE(window.onCreate());
    // onCreate() has run but show() has not, so the bar holds its eight titles as plain actions
    // with no menu behind them.
    EXPECT_EQ(menusMade(window.menuBar()), 0);
    ASSERT_EQ(window.menuBar()->actions().size(), 8);
    EXPECT_EQ(window.menuBar()->actions().first()->text(), "&Datei");
    // Kept from before the menus exist, so that the File menu can later be checked to hold this
    // same action object and not a second one.
    QAction* open = window.toolBar()->actions().first();
    EXPECT_EQ(open->text(), QString::fromUtf8("Ö&ffnen...\tStrg+O"));
    QStringList keys;
    // Ctrl+O must be found here although the German caption says "Strg+O", which gives the action
    // no shortcut. The keys therefore have to work without the menus and whatever the caption
    // says.
    for (const QShortcut* shortcut : window.findChildren<QShortcut*>()) keys << shortcut->key().toString();
    for (const char* key : {"Ctrl+N", "Ctrl+O", "Ctrl+S"}) EXPECT_TRUE(keys.contains(key)) << key;

    // Pressing a title makes the menus, in the language, and opens that one.
    window.show();
    window.menuBar()->actions().first()->trigger();
    // The menu need not exist yet when trigger() returns, so the test waits for it. The bar's
    // actions are fetched anew each time, because making the menus may change what stands in the
    // bar.
    ASSERT_TRUE(eventually([&] { return window.menuBar()->actions().first()->menu() != nullptr; }));
    QMenu* file = window.menuBar()->actions().first()->menu();
    EXPECT_EQ(file->title(), "&Datei");
    EXPECT_TRUE(file->actions().contains(open));
    // The bar must regard this menu as its active one; a menu merely popped up somewhere on the
    // screen would not satisfy this.
    EXPECT_EQ(window.menuBar()->activeAction(), file->menuAction());
    EXPECT_TRUE(file->isVisible());
    file->close();
    // Pressing one title makes the menus of the other seven too.
    EXPECT_EQ(menusMade(window.menuBar()), 8);
    EXPECT_TRUE(window.action(kLanguageFirst + 1)->isChecked());
}

TEST_F(FrameTest, ChoosingTheCheckedLanguageWritesNothing)
{
    ASSERT_TRUE(start(kThreeLanguages));
    // With the start-up text put back, the stored file no longer matches what the running program
    // wrote, so a needless write of the index would change its bytes and be noticed.
    writeAll(path("Settings.ini"), kThreeLanguages);  // as it was before start-up wrote the index
    frame()->menu(MainWindow::Menu::Language)->actions()[1]->trigger();
    settle();  // commands run on the next turn of the event loop
    EXPECT_EQ(readAll(path("Settings.ini")), kThreeLanguages);
}

TEST_F(FrameTest, ASwitchKeepsEverySelectionAndRelabelsTheLists)
{
    ASSERT_TRUE(start(kThreeLanguages));
    Project s;
    // The four lists get different patterns, so that a value landing in the wrong list or row
    // shows up. Row 2, for example, gets content type 0, effect 6 (2 * 3 % 8), overlay 10 (2 * 5 %
    // 16) and speed 2; row 3 wraps round to effect 1 and has overlay 15.
    for (int i = 0; i < kRowCount; ++i) {
        s.rows[i].enabled = 1;
        s.rows[i].contentType = i % 2;
        s.rows[i].effect = (i * 3) % 8;
        s.rows[i].overlay = (i * 5) % 16;
        s.rows[i].speed = i;
    }
    writeAll(path("p.zt4"), saveProject(s, LogoSettings()));
    ASSERT_TRUE(frame()->openProject(path("p.zt4")));
    // The Chinese section has only a few of the list captions, so many entries turn blank. The
    // selections must be kept by index, since they could not be found again by text.
    frame()->menu(MainWindow::Menu::Language)->actions()[2]->trigger();
    settle();  // commands run on the next turn of the event loop
    for (int i = 0; i < kRowCount; ++i) {
        EXPECT_EQ(tableRow(i).contentType->currentIndex(), i % 2) << i;
        EXPECT_EQ(tableRow(i).effect->currentIndex(), (i * 3) % 8) << i;
        EXPECT_EQ(tableRow(i).overlay->currentIndex(), (i * 5) % 16) << i;
        EXPECT_EQ(tableRow(i).speed->currentIndex(), i) << i;
    }
    // Entry 6 of the effect list takes its caption from ACTION_6; entry 1 of the content type list
    // takes it from CONTENT_TYPE_IMAGE.
    EXPECT_EQ(tableRow(2).effect->itemText(6), QString::fromUtf8("雪花"));
    EXPECT_EQ(tableRow(0).contentType->itemText(1), QString::fromUtf8("图形"));
    EXPECT_EQ(control<QPushButton>(kSendButton)->text(), QString::fromUtf8("发送(&S)"));
    EXPECT_EQ(IniFile(path("Settings.ini")).readInt("LANGUAGE", "LANGUAGE_INDEX", -1), 2);
    EXPECT_FALSE(doc()->isModified()) << "a language switch does not change the project";
}

TEST_F(FrameTest, PromptsOfAToolbarButtonAndOfALanguage)
{
    ASSERT_TRUE(start(kThreeLanguages));
    EXPECT_EQ(frame()->commandPrompt(57601), QString::fromUtf8("Ein Projekt öffnen"));
    // The command numbers of the languages run in list order: 32772 is index 1 and shows
    // LANGUAGE_INFO2, and 32773 is index 2 and shows LANGUAGE_INFO3. These prompts come from the
    // language list and not from the section in force, unlike the prompt of 57601.
    EXPECT_EQ(frame()->commandPrompt(32772), QString::fromUtf8("Die Oberfläche auf Deutsch"));
    frame()->menu(MainWindow::Menu::Language)->actions()[0]->trigger();
    settle();  // commands run on the next turn of the event loop
    EXPECT_EQ(frame()->commandPrompt(57601), "Open a project");
    EXPECT_EQ(frame()->commandPrompt(32773), QString::fromUtf8("中文界面")) << "whatever language is in force";

    // Hovering the open item puts its prompt in the status bar.
    emit frame()->action(57601)->hovered();
    EXPECT_EQ(frame()->statusText(), "Open a project");
}

TEST_F(FrameTest, ToolbarTooltipsAreCutAt79Characters)
{
    // 100 characters are well past the limit, so the tooltip must lose the last 21 while the
    // status bar keeps them.
    const QString hundred = QString(100, u'x');
    ASSERT_TRUE(start(
        "[LANGUAGE]\nLANGUAGE_COUNT=1\nLANGUAGE_NAME1=English\n[English]\n57603_INFO=" + hundred.toUtf8() + "\n"));
    QToolBar* toolbar = frame()->findChild<QToolBar*>("toolbar128");
    ASSERT_NE(toolbar, nullptr);
    // The tooltip event goes to the button that the toolbar made for the action, because an action
    // is not a widget and cannot receive it.
    QWidget* save = toolbar->widgetForAction(frame()->action(57603));
    ASSERT_NE(save, nullptr);
    QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), save->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(save, &tip);
    EXPECT_EQ(QToolTip::text(), hundred.left(79));
    EXPECT_EQ(frame()->statusText(), hundred) << "the status bar shows the whole prompt";
}

TEST_F(FrameTest, ADroppedProjectOpensLikeOpen)
{
    Project s;
    s.rows[0].enabled = 1;
    s.rows[0].content = "dropped";
    writeAll(path("dropped.zt4"), saveProject(s, LogoSettings()));
    ASSERT_TRUE(start());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path("dropped.zt4"))});
    // The events are built by hand and hold only a pointer to the data, so the data must outlive
    // both. The drag has to be accepted first, as in a real drag, where a refused one is never
    // followed by a drop.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame(), &drop);
    EXPECT_EQ(tableRow(0).content->text(), "dropped");
    // "[*]" is Qt's placeholder for the mark of a modified window; windowTitle() returns it as it
    // stands, whether or not the mark is shown.
    EXPECT_EQ(frame()->windowTitle(), "Lucebox v4.0.0.1 - dropped.zt4[*]");
    EXPECT_EQ(frame()->recentFiles().value(0), QFileInfo(path("dropped.zt4")).absoluteFilePath());
    // Kept in the user's settings at once, not only when the program ends normally.
    EXPECT_EQ(DesktopApp::loadRecentFiles().value(0), QFileInfo(path("dropped.zt4")).absoluteFilePath());
}

TEST_F(FrameTest, ControlsAreNamedForScreenReadersInTheLanguageInForce)
{
    ASSERT_TRUE(start());
    // Rows count from 0 in the code and from 1 in the spoken names, so tableRow(2) is "row 3".
    EXPECT_EQ(tableRow(2).content->accessibleName(), "Text or picture, row 3");
    EXPECT_EQ(tableRow(5).overlay->accessibleName(), "Overlay, row 6");
    EXPECT_EQ(tableRow(1).fontButton->accessibleName(), "Font for row 2");
    // Content type 1 is a picture, and the same button then chooses a picture instead of a font,
    // so its name has to follow the list at once, without a language switch.
    tableRow(1).contentType->setCurrentIndex(1);
    EXPECT_EQ(tableRow(1).fontButton->accessibleName(), "Picture for row 2");
    EXPECT_EQ(control<QPushButton>(kSendButton)->text(), "&Send");
    frame()->menu(MainWindow::Menu::Language)->actions()[1]->trigger();
    settle();  // commands run on the next turn of the event loop
    EXPECT_EQ(tableRow(2).content->accessibleName(), QString::fromUtf8("文字或图片，第 3 行"));
}

// A valid index runs from 0 to the count less 1. With two languages 0 and 1 are accepted, so the
// cases try 2 and -1, one step outside at either end. A file without the section is reported just
// like a count of 0.
TEST_F(FrameTest, AnInvalidLanguageListEndsStartUp)
{
    // The framework's text, then what is wrong in the file's own terms.
    const struct {
        QByteArray list;
        const char* reason;
    } cases[] = {
        {"[LANGUAGE]\nLANGUAGE_COUNT=0\n", "[LANGUAGE] LANGUAGE_COUNT is missing or not above 0"},
        {"[LANGUAGE]\nLANGUAGE_COUNT=2\nLANGUAGE_INDEX=2\nLANGUAGE_NAME1=A\nLANGUAGE_NAME2=B\n",
         "LANGUAGE_INDEX=2, but there are 2 languages"},
        {"[LANGUAGE]\nLANGUAGE_COUNT=2\nLANGUAGE_INDEX=-1\nLANGUAGE_NAME1=A\nLANGUAGE_NAME2=B\n",
         "LANGUAGE_INDEX=-1, but there are 2 languages"},
        {"[CONFIGURATION]\nBAUDRATE=9600\n", "[LANGUAGE] LANGUAGE_COUNT is missing or not above 0"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that the size check below proves one message per failed start
        // rather than a sum over the cases.
        startErrors.clear();
        EXPECT_FALSE(start(c.list)) << c.list.toStdString();
        ASSERT_EQ(startErrors.size(), 1);
        EXPECT_EQ(startErrors[0], "Failed to create empty document.\n\n" + settingsPath() + ": " + c.reason);
        m_app.reset();
    }
}

TEST_F(FrameTest, AMissingSettingsFileIsSaidAsMissing)
{
    useSettings("[LANGUAGE]\nLANGUAGE_COUNT=1\nLANGUAGE_NAME1=English\n");
    ASSERT_TRUE(QFile::remove(settingsPath()));
    // The program is made by hand, after the settings file has been removed. showError must be set
    // before initInstance(), because the failure is reported during that call.
    m_app = std::make_unique<DesktopApp>();
    m_app->showError = [this](const QString& text) { startErrors << text; };
    EXPECT_FALSE(m_app->initInstance({}));
    ASSERT_EQ(startErrors.size(), 1);
    EXPECT_EQ(startErrors[0],
              "Failed to create empty document.\n\n" + settingsPath() + ": there is no such settings file");
    m_app.reset();
}

TEST_F(FrameTest, MoreThan129LanguagesShowTheFirst129)
{
    // Index 128 is the 129th language, the last one that still gets a menu entry, so the limit on
    // the entries and the check mark are tested together at the edge.
    QByteArray list = "[LANGUAGE]\nLANGUAGE_COUNT=140\nLANGUAGE_INDEX=128\n";
    for (int p = 1; p <= 140; ++p)
        list += "LANGUAGE_NAME" + QByteArray::number(p) + "=L" + QByteArray::number(p) + "\n";
    ASSERT_TRUE(start(list));
    EXPECT_EQ(frame()->menu(MainWindow::Menu::Language)->actions().size(), 129);
    EXPECT_TRUE(frame()->menu(MainWindow::Menu::Language)->actions().last()->isChecked());
}

TEST_F(FrameTest, TheMostRecentProjectIsReopenedWhenItExists)
{
    writeAll(path("recent.zt4"), saveProject(Project(), LogoSettings()));
    // The second argument holds the files of the command line and the third the stored list of
    // recent projects. With no file named, the head of the list is opened and "older.zt4", which
    // was never written, is not tried.
    ASSERT_TRUE(start(QByteArray(), {}, {path("recent.zt4"), path("older.zt4")}));
    settle(100);
    EXPECT_EQ(doc()->path(), QFileInfo(path("recent.zt4")).absoluteFilePath());
    EXPECT_EQ(frame()->windowTitle(), "Lucebox v4.0.0.1 - recent.zt4[*]");
    m_app.reset();

    QFile::remove(path("recent.zt4"));
    ASSERT_TRUE(start(QByteArray(), {}, {path("recent.zt4")}));
    settle(100);
    // An empty path means a new project: the vanished file is passed over without leaving its name
    // on the document.
    EXPECT_EQ(doc()->path(), QString());
    EXPECT_EQ(frame()->recentFiles(), QStringList{path("recent.zt4")}) << "the entry stays in the list";
}

// The list of recent projects is written (and synced) only when it changes: opening the most
// recent project again, and ending the program then, leave the stored file as it was.
TEST_F(FrameTest, TheRecentProjectsAreStoredOnlyWhenTheyChange)
{
    writeAll(path("recent.zt4"), saveProject(Project(), LogoSettings()));
    writeAll(path("other.zt4"), saveProject(Project(), LogoSettings()));
    const QString recent = QFileInfo(path("recent.zt4")).absoluteFilePath();
    const QString stored = QSettings(QStringLiteral("Torvanix"), QStringLiteral("Lucebox 4.0")).fileName();
    // Identifies one particular write of the file by its inode and the nanoseconds of its
    // modification time. Replacing the file with a new one changes the inode, and writing into it
    // changes the time, so either way of saving is noticed. A file that cannot be read by stat
    // gives (0, 0). The casts give both branches the same pair type.
    auto identity = [&stored] {
        struct stat st = {};
        return ::stat(QFile::encodeName(stored).constData(), &st) == 0 ? std::pair(st.st_ino, st.st_mtim.tv_nsec)
                                                                       : std::pair(ino_t(0), 0L);
    };
    ASSERT_TRUE(start(QByteArray(), {recent}, {recent}));
    const auto before = identity();
    // Without this, a file missing both times would compare equal below and the test would prove
    // nothing.
    ASSERT_NE(before.first, ino_t(0));
    settle(100);
    // Ending the program comes before the comparison, so a write made on closing counts as well.
    m_app.reset();
    EXPECT_EQ(identity(), before) << "the same list was written again";

    // Another project opened changes the list: it is stored at once.
    ASSERT_TRUE(start(QByteArray(), {path("other.zt4")}, {recent}));
    settle(100);
    EXPECT_EQ(QSettings(QStringLiteral("Torvanix"), QStringLiteral("Lucebox 4.0")).value("Recent File List/File1"),
              QFileInfo(path("other.zt4")).absoluteFilePath());
    // The newly opened project goes to the front and the earlier one moves down instead of being
    // replaced.
    EXPECT_EQ(frame()->recentFiles(), (QStringList{QFileInfo(path("other.zt4")).absoluteFilePath(), recent}));
}

TEST_F(FrameTest, AProjectNamedOnTheCommandLineWinsAndABadOneIsSaidInTheWindow)
{
    writeAll(path("named.zt4"), saveProject(Project(), LogoSettings()));
    writeAll(path("recent.zt4"), saveProject(Project(), LogoSettings()));
    ASSERT_TRUE(start(QByteArray(), {path("named.zt4")}, {path("recent.zt4")}));
    settle(100);
    EXPECT_EQ(QFileInfo(doc()->path()).fileName(), "named.zt4");
    m_app.reset();

    // A damaged project and one that is not there: the window opens with a new project (not the
    // recent one) and says why, naming the file.
    writeAll(path("cut.zt4"), saveProject(Project(), LogoSettings()).left(40));
    for (const QString& name : {QStringLiteral("cut.zt4"), QStringLiteral("nosuch.zt4")}) {
        SCOPED_TRACE(name.toStdString());
        warnings.clear();
        // The recent project does exist, so the empty document path below shows that it was
        // deliberately not opened in place of the named one.
        ASSERT_TRUE(start(QByteArray(), {path(name)}, {path("recent.zt4")}));
        settle(100);
        EXPECT_TRUE(frame()->isVisible());
        EXPECT_EQ(doc()->path(), QString());
        // The two kinds of message are kept apart: startErrors is for a start-up that fails,
        // warnings for one that goes on with the window open.
        EXPECT_TRUE(startErrors.isEmpty());
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings[0].contains(name)) << warnings[0].toStdString();
        m_app.reset();
    }
}

TEST_F(FrameTest, ALogoWithoutAFaceIsDrawnInTheDefaultFaceAndSavedWithoutOne)
{
    Project p;
    p.rows[0].enabled = 1;
    p.rows[0].content = "Hi";
    p.rows[0].overlay = 14;  // the logo
    LogoSettings logo;
    logo.content = "LB";  // a text logo, no face
    writeAll(path("p.zt4"), saveProject(p, logo));
    ASSERT_TRUE(start(QByteArray(), {path("p.zt4")}));
    EXPECT_TRUE(view()->logoImages().exists());
    // The default face is used for drawing only. If it were written into the logo settings, the
    // project would differ from its file straight after loading.
    EXPECT_FALSE(doc()->hasUnsavedChanges());
    ASSERT_TRUE(doc()->save(path("again.zt4"), nullptr));
    Project saved;
    LogoSettings savedLogo;
    ASSERT_TRUE(loadProject(readAll(path("again.zt4")), saved, savedLogo));
    EXPECT_EQ(savedLogo.faceName, "");
    EXPECT_EQ(savedLogo.content, "LB");
}

TEST_F(FrameTest, TheLogoEditorStoresOnOkOnlyAndTrims)
{
    ASSERT_TRUE(start());
    doc()->logo() = LogoSettings();
    doc()->logo().faceName = "DejaVu Sans";
    const QString picture = saveFile(path("logo.bmp"), makeFilledBmp(20, 12, true));

    // The handler is set before the click, because the click brings up the modal dialog. The
    // checks after each call expect the dialog to be closed, so a drive function must end in
    // accept() or reject(). The handler holds its own copy of drive. A failed ASSERT inside it
    // leaves only the handler, not the test.
    auto runDialog = [&](std::function<void(LogoDialog*)> drive) {
        whenModal([drive](QWidget* modal) {
            auto* dialog = qobject_cast<LogoDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            drive(dialog);
        });
        QTest::mouseClick(control<QPushButton>(kLogoButton), Qt::LeftButton);
    };

    // Cancel after changing kind and text leaves everything.
    runDialog([](LogoDialog* d) {
        QTest::mouseClick(d->imageRadio(), Qt::LeftButton);
        d->textEdit()->setText("something");
        d->reject();
    });
    EXPECT_EQ(doc()->logo().content, QString());
    EXPECT_FALSE(view()->logoImages().exists());

    // OK stores the trimmed text; the images are rebuilt; the project is not marked.
    runDialog([](LogoDialog* d) {
        EXPECT_EQ(d->fontButton()->text(), "&A");
        EXPECT_EQ(d->fontButton()->accessibleName(), "Font for the logo");
        d->textEdit()->setText("  LB  ");
        d->accept();
    });
    EXPECT_EQ(doc()->logo().content, "LB");
    EXPECT_EQ(doc()->logo().isImage, 0);
    EXPECT_TRUE(view()->logoImages().exists());
    EXPECT_FALSE(doc()->isModified());

    // A picture logo; opening again shows it as a picture with "...".
    runDialog([&](LogoDialog* d) {
        QTest::mouseClick(d->imageRadio(), Qt::LeftButton);
        EXPECT_EQ(d->fontButton()->text(), "...");
        EXPECT_EQ(d->fontButton()->accessibleName(), "Picture for the logo");
        EXPECT_EQ(d->textEdit()->text(), "LB") << "the edit keeps its text";
        d->textEdit()->setText(picture);
        const QImage sample = d->sample();
        // The sample is as wide as the 64 dots of the sign, not as the picture, which is 20 dots
        // wide.
        EXPECT_EQ(sample.width(), 64);
        EXPECT_EQ(sample.pixel(0, 0), qRgb(255, 255, 255));
        d->accept();
    });
    EXPECT_EQ(doc()->logo().isImage, 1);
    // The images made for the sign keep the picture's own width of 20.
    EXPECT_EQ(view()->logoImages().width16, 20);
    // What the sign would lose, or cannot use, is said in the editor.
    const QString wide = saveFile(path("wide-logo.bmp"), makeFilledBmp(80, 16, true));
    runDialog([&](LogoDialog* d) {
        // The editor opens on the stored picture, whose 20 dots fit, so there is nothing to say
        // yet. The note then follows the text as it is set, without OK being pressed.
        EXPECT_EQ(d->note(), QString());
        d->textEdit()->setText(wide);
        EXPECT_EQ(d->note(), "The logo is 80 dots wide; the sign shows its first 64.");
        d->textEdit()->setText(path("nothere.bmp"));
        EXPECT_EQ(d->note(), path("nothere.bmp") + " does not exist.");
        d->reject();
    });
    runDialog([](LogoDialog* d) {
        EXPECT_TRUE(d->imageRadio()->isChecked());
        EXPECT_EQ(d->fontButton()->text(), "...");
        // The previous dialog was rejected, so this one still opens on the stored picture.
        // Trimming applies to a picture's path as it does to a text, and three blanks leave
        // nothing.
        d->textEdit()->setText("   ");
        d->accept();
    });
    EXPECT_EQ(doc()->logo().content, QString()) << "blanks only is no logo";
}

}  // namespace
