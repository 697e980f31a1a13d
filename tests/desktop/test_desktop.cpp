// The desktop program as a Linux user meets it: the chosen sign stays chosen, a transfer never
// waits for the interface, every text speaks the language in force, state changes from any
// source count, finished work says so, and a failed open keeps the project that was open.
#include "core/project/ProjectFile.h"
#include "core/render/MessageDataBuilder.h"
#include "core/settings/IniFile.h"
#include "desktop/FontChooser.h"
#include "desktop/LogoDialog.h"
#include "desktop/ManualWindow.h"
#include "tests/CliRunner.h"
#include "tests/desktop/UiFixture.h"
#include "tests/link/HostileServer.h"
#include "tests/render/BmpWriter.h"
#include "tests/simulator/SimulatorProcess.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHelpEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

// Adds the command line's side to the fixture. lucebox-cli gets the same Settings.ini as the
// window, so a difference between two code.bin files comes from the programs and not from their
// settings.
class DesktopTest : public UiTest {
protected:
    // Exports the open project through the window into folder; returns code.bin's bytes.
    // Exports project with lucebox-cli into folder; returns code.bin's bytes.
    QByteArray exportThroughCommandLine(const QString& project, const QString& folder)
    {
        QDir().mkpath(folder);
        const CliResult cli = runCli({"--settings", path("Settings.ini"), "export", project, "--out", folder});
        EXPECT_EQ(cli.exitCode, 0) << cli.err.toStdString();
        return readAll(folder + "/code.bin");
    }
};

// code.bin without the moment of its export (offsets 168 to 174: its date and time).
QByteArray withoutExportTime(QByteArray bytes)
{
    // Seven bytes from offset 168 are set to zero, which is 168 to 174, and the length stays, so
    // the other bytes keep their places in a comparison. An array of 175 bytes or fewer comes back
    // unchanged; the tests therefore check for a larger size before they rely on this.
    if (bytes.size() > 175) bytes.replace(168, 7, QByteArray(7, '\0'));
    return bytes;
}

QByteArray shipped()
{
    QFile f(QStringLiteral(LUCEBOX_SOURCE_DIR "/res/Settings.ini"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Replaces each occurrence of from. When it does not occur, the shipped settings come back
// unchanged and without an error, so from has to match the shipped file to the letter, as
// "LANGUAGE_INDEX=0" does.
QByteArray shippedWith(const QByteArray& from, const QByteArray& to)
{
    QByteArray s = shipped();
    s.replace(from, to);
    return s;
}

TEST_F(DesktopTest, TheChosenSignStaysChosenWhileItIsAway)
{
    // The setting holds the path of the sign's entry in the runtime folder, while the list shows
    // just the last part of it, "Shop window".
    const QString link = m_dir.path() + "/lucebox/ports/Shop window";
    ASSERT_TRUE(start(shippedWith("SERIAL_PORT=0", "SERIAL_PORT=" + link.toUtf8())));
    settle();
    // Taken after start-up has settled, so the comparisons below catch writes caused by the sign
    // coming and going.
    const QByteArray before = readAll(path("Settings.ini"));
    QComboBox* ports = view()->portList();
    // Away: shown as missing, chosen all the same, nothing written.
    EXPECT_EQ(ports->currentText(), "Shop window (not connected)");
    EXPECT_EQ(readAll(path("Settings.ini")), before);

    {
        // It comes (a simulator registers under its name): chosen again, nothing written.
        SimulatorProcess sim({"--display-name", "Shop window"});
        ASSERT_TRUE(sim.ok());
        // Nothing calls refresh() here: the list has to notice the new sign by itself, and gets up
        // to 50 times 100 ms, five seconds, for it. The loop after the simulator's end waits in
        // the same way.
        for (int i = 0; i < 50 && ports->currentText() != "Shop window"; ++i) settle(100);
        EXPECT_EQ(ports->currentText(), "Shop window");
        EXPECT_EQ(readAll(path("Settings.ini")), before);
    }
    // It goes again: still the choice.
    for (int i = 0; i < 50 && ports->currentText() == "Shop window"; ++i) settle(100);
    EXPECT_EQ(ports->currentText(), "Shop window (not connected)");
    EXPECT_EQ(readAll(path("Settings.ini")), before);

    // Only the user's choice writes.
    SimulatorProcess other({"--display-name", "Hall"});
    // choosePort() refreshes the list before it looks for the name, so no waiting loop is needed
    // for this simulator.
    ASSERT_TRUE(choosePort("Hall"));
    EXPECT_EQ(IniFile(path("Settings.ini")).readString("CONFIGURATION", "SERIAL_PORT"),
              m_dir.path() + "/lucebox/ports/Hall");
}

TEST_F(DesktopTest, WithNothingChosenTheFirstPortIsOfferedAndNothingIsWritten)
{
    // The simulator runs before the program starts, and the shipped settings name no sign, so what
    // the list shows at first is an offer and not a stored choice.
    SimulatorProcess sim({"--display-name", "Only sign"});
    ASSERT_TRUE(sim.ok());
    ASSERT_TRUE(start());
    settle();
    const QByteArray before = readAll(path("Settings.ini"));
    // Refreshed by hand, so the result does not hang on when the list last looked for signs. The
    // offer must survive this without reaching the settings file.
    view()->ports()->refresh();
    EXPECT_EQ(view()->portList()->currentText(), "Only sign") << "simulated signs come first";
    EXPECT_EQ(readAll(path("Settings.ini")), before);
}

TEST_F(DesktopTest, ATransferNeverWaitsForTheInterface)
{
    // A paced download while a modal dialog holds the interface for two seconds: the frames go on.
    SimulatorProcess sim({"--display-name", "Paced", "--pace", "9600", "--log", path("log.jsonl")});
    ASSERT_TRUE(sim.ok());
    ASSERT_TRUE(start());
    ASSERT_TRUE(choosePort("Paced"));
    // The width of 512 columns gives the download its length: the log has to hold more than 30
    // entries, and the transfer should still run while the dialog is open.
    showPictureInFirstRow(512);
    QTest::mouseClick(control<QPushButton>(kDownloadButton), Qt::LeftButton);
    // exec() turns an event loop of its own for two seconds with the main window blocked, while
    // the transfer runs on its own thread. A transfer that needed the window between two frames
    // would show a long gap in the simulator's log.
    QDialog modal(frame());
    QTimer::singleShot(2000, &modal, &QDialog::accept);
    modal.exec();
    ASSERT_TRUE(waitForTransfer());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();

    QList<QJsonObject> log;
    for (const QByteArray& line : readAll(path("log.jsonl")).split('\n'))
        if (!line.isEmpty()) log << QJsonDocument::fromJson(line).object();
    // Also keeps the loop below from passing on an empty log, where longest would stay 0.
    ASSERT_GT(log.size(), 30);
    // A frame follows its reply at once: the gap stays below twice the read time-out (100 ms).
    qint64 longest = 0;
    for (int i = 1; i < log.size(); ++i) {
        // The time the frame itself takes on the line: two payload characters count as one byte, 3
        // bytes are added, and a byte takes ten bits. For 64 characters that is 35 bytes, 350
        // bits, and at 9600 bits a second 36458 microseconds.
        const qint64 frameUs = (log[i]["payload"].toString().size() / 2 + 3) * 10 * 1000000LL / 9600;
        // Arrival less the frame's own time is the moment its sending began; less the time of the
        // previous reply, that leaves the pause. A reply at 1000000 and an arrival at 1050000 with
        // a frame of 36458 give a pause of 13542 microseconds.
        longest = std::max(longest, log[i]["arrivedUs"].toInteger() - frameUs - log[i - 1]["replySentUs"].toInteger());
    }
    EXPECT_LT(longest, 200000) << "the longest gap between frames, in microseconds";
}

// Every text the user can read in a widget tree (names of fonts and files left out).
QStringList textsOf(QWidget* root)
{
    QStringList texts;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren leaves out the widget it is called on, and the root's own title counts as well.
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        // The inner parts of a font list show font names, which stay the same in either language.
        if (w->parent() && w->parent()->inherits("QFontComboBox")) continue;
        if (qobject_cast<QAbstractItemView*>(w)) continue;  // lists of files and faces
        // A title set on a widget that is not a window is not shown to the user, so it is passed
        // over.
        if (!w->windowTitle().isEmpty() && w->isWindow()) texts << w->windowTitle();
        if (auto* l = qobject_cast<QLabel*>(w)) texts << l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) texts << b->text() << b->toolTip();
        if (auto* g = qobject_cast<QGroupBox*>(w)) texts << g->title();
        // The entries of a list count as long as the list is visible, even though the user sees
        // them only after opening it. Font lists are left out again here, as the check above
        // covers just their children.
        if (auto* c = qobject_cast<QComboBox*>(w); c && !c->inherits("QFontComboBox") && c->isVisible())
            for (int i = 0; i < c->count(); ++i) texts << c->itemText(i);
        if (auto* m = qobject_cast<QMenu*>(w))
            for (QAction* a : m->actions()) texts << a->text();
    }
    // With the empty texts gone, an empty result means that nothing readable was found, which the
    // test of the save prompt relies on.
    texts.removeAll(QString());
    return texts;
}

// Words in Latin letters that a Chinese text may hold: names and shortcuts.
bool isAllowedLatin(const QString& word)
{
    static const QStringList names = {
        "LOGO",     "ZT4", "Lucebox", "Ctrl", "O",   "S",   "A",   "PDF",  "DejaVu", "Sans",    "v4",   "AaBb",
        "zt4",      "BMP", "DIB",     "bmp",  "dib", "B",   "P",   "R",    "H",      "F",       "V",    "L",
        "X",        "T",   "U",       "E",    "D",   "I",   "N",   "Tab",  "tcp",    "rfc2217", "HOST", "PORT",
        "AaBbYyZz", "PNG", "JPG",     "JPEG", "GIF", "png", "jpg", "jpeg", "gif",    "MQTT",    "Y",    "Z"};
    return names.contains(word);
}

// Checks the two languages differently. Under English a single Chinese character is a failure;
// under Chinese, Latin words are looked at one by one and must be allowed names. The argument
// where goes into the message, to tell which window the text came from.
void expectLanguage(const QStringList& texts, bool chinese, const char* where)
{
    static const QRegularExpression cjk(QStringLiteral("[\\x{3400}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
    // Two or more letters match anywhere, while a single letter needs a word boundary on both
    // sides, so the letter of a shortcut such as Ctrl+S is checked as a word of its own.
    static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}|\\b[A-Za-z]\\b"));
    // Two forms of access key: the sign before a letter, of which only the sign goes, and a whole
    // "(&Y)" behind a Chinese word. The bracket stands before the sign, so the second form is
    // found first and no "(Y)" is left over.
    static const QRegularExpression mnemonic(QStringLiteral("&(?=\\w)|\\(&\\w\\)"));
    for (QString text : texts) {
        if (text.startsWith('/') || (text.startsWith('[') && text.endsWith(']'))) continue;  // folders, ports
        // This has to come before the search for words: "L&OGO" would otherwise fall into "L" and
        // "OGO", and the second is not an allowed name.
        text.remove(mnemonic);                                                               // "L&OGO", "是(&Y)"
        if (!chinese) {
            EXPECT_FALSE(text.contains(cjk)) << where << ": Chinese under English: " << text.toStdString();
            continue;
        }
        auto words = latinWord.globalMatch(text);
        while (words.hasNext()) {
            const QString word = words.next().captured();
            EXPECT_TRUE(isAllowedLatin(word)) << where << ": an English word under Chinese: \"" << word.toStdString()
                                              << "\" in " << text.toStdString();
        }
    }
}

// Runs open on the next turn of the event loop, gathers the texts of the modal window it opened
// (and of the windows that opened then), and closes it.
QStringList modalTexts(const std::function<void()>& open)
{
    // open() does not return while its modal window is up, so whenModal is armed first. Its
    // function then runs inside the window's event loop, fills texts and closes the window, and
    // only after that does open() come back.
    QStringList texts;
    whenModal([&](QWidget* modal) {
        if (!modal) return;
        texts = textsOf(modal);
        auto* box = qobject_cast<QMessageBox*>(modal);
        // Cancel is preferred, so a save prompt neither saves nor throws anything away; a box
        // without it is closed with OK. Anything else is rejected or closed, since a window left
        // open would keep open() from returning.
        QAbstractButton* cancel =
            box ? box->button(box->button(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::Ok) : nullptr;
        if (cancel) cancel->click();
        else if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        else modal->close();
    });
    open();
    return texts;
}

TEST_F(DesktopTest, ToolbarButtonsAreNamedWithoutAccessKeysOrShortcuts)
{
    // Run in Chinese, where an access key stands as an extra "(&O)" behind the word. A name copied
    // straight from a menu text would carry that along, and a screen reader would read it out.
    ASSERT_TRUE(start(shippedWith("LANGUAGE_INDEX=0", "LANGUAGE_INDEX=1")));
    settle();
    QToolBar* toolbar = frame()->findChild<QToolBar*>("toolbar128");
    ASSERT_NE(toolbar, nullptr);
    const struct {
        int command;
        const char* name;
    } cases[] = {{57601, "打开"}, {57603, "保存"}, {57604, "另存为"}};
    for (const auto& c : cases) {
        // The button is the widget the toolbar made for the action, so the name is read where an
        // assistive technology finds it and not from the action.
        QWidget* button = toolbar->widgetForAction(frame()->action(c.command));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->accessibleName(), QString::fromUtf8(c.name)) << c.command;
    }
}

TEST_F(DesktopTest, EveryTextSpeaksTheLanguageInForce)
{
    for (const bool chinese : {false, true}) {
        SCOPED_TRACE(chinese ? "简体中文" : "English");
        ASSERT_TRUE(start(chinese ? shippedWith("LANGUAGE_INDEX=0", "LANGUAGE_INDEX=1") : shipped()));
        settle();
        view()->ports()->refresh();
        QStringList texts = textsOf(frame());
        texts << frame()->windowTitle();
        for (QMenu* m : frame()->menuBar()->findChildren<QMenu*>()) {
            texts << m->title();
            for (QAction* a : m->actions())
                texts << a->text() << frame()->commandPrompt(a->property("commandId").toInt());
        }
        // Language items are the languages' own names.
        texts.removeAll(QString::fromUtf8("简体中文"));
        texts.removeAll("English");
        texts.removeAll(QString::fromUtf8("以简体中文显示程序界面"));
        texts.removeAll("Show the program in English");
        expectLanguage(texts, chinese, "the main window");

        // The save prompt with its buttons (asked when there is a change to save).
        doc()->record().brightness = doc()->record().brightness == 1 ? 2 : 1;
        doc()->setModified(true);
        QStringList prompt = modalTexts([&] { doc()->saveModified(frame(), frame()->languageSection(), nullptr); });
        ASSERT_FALSE(prompt.isEmpty());
        expectLanguage(prompt, chinese, "the save prompt");
        doc()->setModified(false);
        // The file chooser of a picture row, the export folder chooser, the font chooser, the logo
        // editor.
        QTest::mouseClick(tableRow(1).enable, Qt::LeftButton);
        tableRow(1).contentType->setCurrentIndex(1);
        expectLanguage(modalTexts([&] { QTest::mouseClick(tableRow(1).fontButton, Qt::LeftButton); }), chinese,
                       "the picture chooser");
        expectLanguage(modalTexts([&] { QTest::mouseClick(control<QPushButton>(kExportButton), Qt::LeftButton); }),
                       chinese, "the export chooser");
        expectLanguage(modalTexts([&] {
                           FontChooser chooser(frame(), view()->language(), 16, false);
                           chooser.exec();
                       }),
                       chinese, "the font chooser");
        expectLanguage(modalTexts([&] { QTest::mouseClick(control<QPushButton>(kLogoButton), Qt::LeftButton); }),
                       chinese, "the logo editor");
        // A message box.
        warnings.clear();
        QTest::mouseClick(control<QPushButton>(kTimeSyncButton), Qt::LeftButton);
        ASSERT_TRUE(waitForTransfer());
        expectLanguage(warnings, chinese, "a message");
        m_app.reset();
    }
}

TEST_F(DesktopTest, TheFileChoosersDatesAndSizesFollowTheLanguage)
{
    const QString file = path("dated.bmp");
    writeAll(file, QByteArray(2048, 'x'));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2026, 12, 15), QTime(10, 30)), QFileDevice::FileModificationTime));
    }
    const struct {
        const char* language;
        QByteArray settings;
        const char* date;
        const char* size;
    } cases[] = {
        {"English", shipped(), "15/12/2026 10:30", "2.00 KiB"},
        {"简体中文", shippedWith("LANGUAGE_INDEX=0", "LANGUAGE_INDEX=1"), "2026/12/15 10:30", "2.00 KiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(start(c.settings));
        settle();
        QString date, size;
        whenModal([&](QWidget* modal) {
            auto* chooser = qobject_cast<QFileDialog*>(modal);
            ASSERT_TRUE(chooser);
            auto* list = qobject_cast<QAbstractProxyModel*>(chooser->proxyModel());
            auto* files = list ? qobject_cast<QFileSystemModel*>(list->sourceModel()) : nullptr;
            ASSERT_TRUE(files);
            // The folder is read in the background: wait for the file's row.
            QElapsedTimer waited;
            waited.start();
            while (date.isEmpty() && waited.elapsed() < 5000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                const QModelIndex row = files->index(file);
                if (!row.isValid() || !files->lastModified(row).isValid()) continue;
                date = list->mapFromSource(files->index(file, 3)).data().toString();
                size = list->mapFromSource(files->index(file, 1)).data().toString();
            }
            chooser->reject();
        });
        QTest::mouseClick(tableRow(1).enable, Qt::LeftButton);
        tableRow(1).contentType->setCurrentIndex(1);
        doc()->record().pictureFolder = QFileInfo(file).absolutePath();
        QTest::mouseClick(tableRow(1).fontButton, Qt::LeftButton);
        EXPECT_EQ(date.toStdString(), c.date);
        EXPECT_EQ(size.toStdString(), c.size);
        m_app.reset();
    }
}

TEST_F(DesktopTest, ARowFollowsItsCheckBoxWhateverChangesIt)
{
    // Toggled as an assistive technology toggles it: no click.
    ASSERT_TRUE(start());
    doc()->setModified(false);
    tableRow(2).enable->setChecked(true);
    EXPECT_TRUE(tableRow(2).content->isEnabled());
    EXPECT_TRUE(tableRow(2).overlay->isEnabled());
    EXPECT_TRUE(doc()->isModified());
    doc()->setModified(false);
    tableRow(3).flag1->setChecked(true);  // Blink 4, though its row is off
    EXPECT_TRUE(doc()->isModified());
    ASSERT_TRUE(doc()->save(path("p.zt4"), nullptr));
    Project saved;
    LogoSettings logo;
    ASSERT_TRUE(loadProject(readAll(path("p.zt4")), saved, logo));
    EXPECT_EQ(saved.rows[2].enabled, 1);
    EXPECT_EQ(saved.rows[3].blink, 1);
    tableRow(1).effect->setCurrentIndex(6);  // a list changed without the mouse
    EXPECT_TRUE(doc()->isModified());
}

TEST_F(DesktopTest, FinishedWorkSaysSoInTheStatusBar)
{
    SimulatorProcess sim({"--display-name", "Status sign"});
    ASSERT_TRUE(sim.ok());
    ASSERT_TRUE(start());
    ASSERT_TRUE(choosePort("Status sign"));
    QTest::mouseClick(tableRow(0).enable, Qt::LeftButton);
    tableRow(0).content->setText("Hello");
    QTest::mouseClick(control<QPushButton>(kDownloadButton), Qt::LeftButton);
    ASSERT_TRUE(waitForTransfer());
    EXPECT_TRUE(
        QRegularExpression("^Download finished: \\d+ frames, \\d+\\.\\d s\\.$").match(frame()->statusText()).hasMatch())
        << frame()->statusText().toStdString();
    QTest::mouseClick(control<QPushButton>(kTimeSyncButton), Qt::LeftButton);
    ASSERT_TRUE(waitForTransfer());
    EXPECT_EQ(frame()->statusText(), "The sign's clock is set.");

    exportThroughWindow(path("out"));
    const QString exported = "Exported to " + path("out/code.bin") + ".";
    EXPECT_EQ(frame()->statusText(), exported);

    // A tool's prompt shows while the pointer rests on it, and the result comes back after.
    QWidget* save = frame()->toolBar()->widgetForAction(frame()->action(kFileSave));
    QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), save->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(save, &tip);
    EXPECT_EQ(frame()->statusText(), frame()->commandPrompt(kFileSave));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(save, &leave);
    EXPECT_EQ(frame()->statusText(), exported);
    // So does a menu's.
    emit frame()->action(kFileOpen)->hovered();
    EXPECT_EQ(frame()->statusText(), frame()->commandPrompt(kFileOpen));
    frame()->menu(MainWindow::Menu::File)->show();
    frame()->menu(MainWindow::Menu::File)->hide();
    EXPECT_EQ(frame()->statusText(), exported);

    // A download refused (nobody listens at the sign's address) says so in the status bar too,
    // in place of how the last one ended.
    const quint16 nobody = freeLoopbackPort();
    view()->ports()->askNetworkAddress = [nobody](const QString& before) {
        return before.isEmpty() ? QStringLiteral("tcp://127.0.0.1:%1").arg(nobody) : QString();
    };
    view()->ports()->choose(view()->portList()->findText("Add a network sign..."));
    warnings.clear();
    QTest::mouseClick(control<QPushButton>(kDownloadButton), Qt::LeftButton);
    // While it runs, the last result is not shown as if it were this one's.
    EXPECT_NE(frame()->statusText(), exported);
    ASSERT_TRUE(waitForTransfer());
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_EQ(frame()->statusText(), warnings.last().section(u'\n', 0, 0));
    EXPECT_FALSE(frame()->statusText().startsWith("Download finished"));
}

TEST_F(DesktopTest, TheUsageTurnsToTheWarningColourPastTheCapacity)
{
    ASSERT_TRUE(start(shippedWith("BUFFER_LIMIT=8192", "BUFFER_LIMIT=16")));  // 8 columns at 16 lines
    auto* table = control<QGroupBox>(kTableBox);
    QTest::mouseClick(tableRow(0).enable, Qt::LeftButton);
    tableRow(0).content->setText("i");
    EXPECT_FALSE(table->property("overCapacity").toBool()) << table->title().toStdString();
    tableRow(0).content->setText("A much longer text");
    EXPECT_TRUE(table->property("overCapacity").toBool());
    EXPECT_TRUE(table->styleSheet().contains("color")) << "shown in the warning colour";
    EXPECT_EQ(table->accessibleDescription(), "The rows use more columns than the sign holds.");
}

TEST_F(DesktopTest, AFailedOpenKeepsTheOpenProjectAndItsTitle)
{
    Project p;
    p.rows[0].content = "kept";
    writeAll(path("good.zt4"), saveProject(p, LogoSettings()));
    writeAll(path("bad.zt4"), saveProject(p, LogoSettings()).left(40));
    ASSERT_TRUE(start({}, {path("good.zt4")}));
    EXPECT_TRUE(frame()->windowTitle().endsWith(" - good.zt4[*]"));
    EXPECT_FALSE(frame()->openProject(path("bad.zt4")));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("Unexpected file format.")) << warnings[0].toStdString();
    EXPECT_TRUE(frame()->windowTitle().endsWith(" - good.zt4[*]")) << frame()->windowTitle().toStdString();
    EXPECT_EQ(doc()->path(), path("good.zt4"));
    EXPECT_EQ(tableRow(0).content->text(), "kept");
}

TEST_F(DesktopTest, TheManualIsShownInTheProgramItself)
{
    ASSERT_TRUE(start());
    frame()->action(kHelpManual)->trigger();
    settle();  // commands run on the next turn of the event loop
    ManualWindow* manual = nullptr;
    // The manual is a window of its own, so it is looked for among the top-level widgets. One that
    // exists but is hidden does not count.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<ManualWindow*>(w); m && m->isVisible()) manual = m;
    ASSERT_NE(manual, nullptr) << warnings.join('\n').toStdString();
    EXPECT_EQ(manual->windowTitle(), "User Manual");
    auto* text = manual->findChild<QTextBrowser*>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->toPlainText().contains("Lucebox")) << text->toPlainText().left(200).toStdString();
    manual->close();
}

TEST_F(DesktopTest, ALineThatFailsOfItselfGivesItsReasonUnderTheFailure)
{
    // A network sign whose server takes the connection and closes it: the link's failure, and
    // under it why, in the language in force.
    HostileServer server(HostileServer::HangUp);
    const QByteArray address = "tcp://127.0.0.1:" + QByteArray::number(server.port());
    const struct {
        const char* language;
        QByteArray settings;
        QString failure;
        QString reason;
    } cases[] = {
        {"English", shipped(), "The sign did not answer correctly.",
         QString::fromLatin1(address) + " closed the connection"},
        {"简体中文", shipped().replace("LANGUAGE_INDEX=0", "LANGUAGE_INDEX=1"), "显示屏没有正确应答。", "关闭了连接"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        QByteArray settings = c.settings;
        settings.replace("SERIAL_PORT=0", "SERIAL_PORT=" + address)
            .replace("NETWORK_SIGNS=", "NETWORK_SIGNS=" + address);
        ASSERT_TRUE(start(settings));
        QTest::mouseClick(tableRow(0).enable, Qt::LeftButton);
        tableRow(0).content->setText("Hi");
        warnings.clear();
        QTest::mouseClick(control<QPushButton>(kDownloadButton), Qt::LeftButton);
        ASSERT_TRUE(waitForTransfer());
        ASSERT_EQ(warnings.size(), 1) << warnings.join('|').toStdString();
        const QStringList parts = warnings[0].split("\n\n");
        ASSERT_EQ(parts.size(), 2) << warnings[0].toStdString();
        EXPECT_TRUE(parts[0].startsWith(c.failure)) << parts[0].toStdString();
        EXPECT_TRUE(parts[1].contains(c.reason)) << parts[1].toStdString();
        m_app.reset();
    }
}

TEST_F(DesktopTest, ThePdfButtonSaysWhenNoProgramShowsPdfFiles)
{
    // Two machines without a PDF viewer: one without xdg-open at all, one whose xdg-open finds
    // no program for the file (no desktop, no MIME handlers, a browser that fails).
    QDir().mkpath(path("empty"));
    const QByteArray path0 = qgetenv("PATH");
    const char* desktopVariables[] = {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                      "GNOME_DESKTOP_SESSION_ID", "WAYLAND_DISPLAY"};
    // And one whose PDF handler takes the file (a program that ends at once, content).
    QDir().mkpath(path("viewer/applications"));
    writeAll(path("viewer/applications/viewer.desktop"),
             "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %f\nMimeType=application/pdf;\n");
    writeAll(path("viewer/applications/mimeapps.list"), "[Default Applications]\napplication/pdf=viewer.desktop\n");
    // Makes xdg-open find handlers in the given data folder and nowhere else: settings folders
    // point to an empty one, the variables that reveal a desktop are removed, and the browser it
    // may fall back on is a command that fails.
    auto noDesktop = [&](const QString& data) {
        for (const char* v : {"XDG_DATA_HOME", "XDG_DATA_DIRS"}) qputenv(v, data.toLocal8Bit());
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) qputenv(v, path("empty").toLocal8Bit());
        for (const char* v : desktopVariables) qunsetenv(v);
        qputenv("DISPLAY", ":99");  // a screen, for xdg-open to look for the file's handler
        qputenv("BROWSER", "false");
    };
    struct Case {
        const char* machine;
        std::function<void()> setUp;
        // Tells whether the message is expected; it also sets how long the loop below waits.
        bool said;
    } cases[] = {
        {"no xdg-open", [&] { qputenv("PATH", path("empty").toLocal8Bit()); }, true},
        {"xdg-open without a handler", [&] { noDesktop(path("empty")); }, true},
        {"a handler for PDF files", [&] { noDesktop(path("viewer")); }, false},
    };
    ASSERT_TRUE(start());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        // The environment belongs to the whole process and would leak into later cases and tests,
        // so it is copied before the case changes it and put back at the end of the turn.
        const QProcessEnvironment before = QProcessEnvironment::systemEnvironment();
        c.setUp();
        frame()->action(kHelpManual)->trigger();
        settle();
        ManualWindow* manual = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<ManualWindow*>(w); m && m->isVisible()) manual = m;
        ASSERT_NE(manual, nullptr);
        QPushButton* pdf = nullptr;
        for (QPushButton* b : manual->findChildren<QPushButton*>())
            if (b->text() == "PDF") pdf = b;
        ASSERT_NE(pdf, nullptr) << "readme.pdf beside the program";
        QString said;
        // Where a handler takes the file no box is expected and said stays empty. The cast also
        // covers the null pointer that whenModal hands over when its time runs out.
        whenModal([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                said = box->text();
                box->accept();
            }
        });
        QTest::mouseClick(pdf, Qt::LeftButton);
        QElapsedTimer waited;
        // An expected message ends the wait as soon as it is there, with 15 seconds at most. That
        // none comes can be shown only by waiting, and three seconds are given to that.
        waited.start();
        while (said.isEmpty() && waited.elapsed() < (c.said ? 15000 : 3000)) QTest::qWait(20);
        if (c.said) EXPECT_TRUE(said.startsWith("No program to show PDF files was found.")) << said.toStdString();
        else EXPECT_EQ(said.toStdString(), "");
        manual->close();
        qputenv("PATH", path0);
        // Putting the old values back does not remove a variable that the case added. The loop
        // after this one therefore unsets those of the changed variables that were not there
        // before.
        for (const QString& name : before.keys()) qputenv(name.toLocal8Bit(), before.value(name).toLocal8Bit());
        for (const char* v :
             {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "BROWSER", "DISPLAY"})
            if (!before.contains(v)) qunsetenv(v);
    }
}

TEST_F(DesktopTest, NetworkSignsAreAddedAndRemembered)
{
    ASSERT_TRUE(start());
    settle();
    view()->ports()->refresh();
    QComboBox* ports = view()->portList();
    const int add = ports->findText("Add a network sign...");
    ASSERT_GE(add, 0);
    // A refused address brings the prompt back with the text typed, to be mended.
    QStringList offered;
    // Plays a user who first types an address without a port and then corrects it. The list
    // offered records what the prompt showed: empty at first, then the refused text.
    view()->ports()->askNetworkAddress = [&offered](const QString& before) {
        offered << before;
        return before.isEmpty() ? QStringLiteral("tcp://nowhere") : QStringLiteral("rfc2217://127.0.0.1:4001");
    };
    view()->ports()->choose(add);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("This is not a sign's address:")) << warnings[0].toStdString();
    EXPECT_EQ(offered, QStringList({"", "tcp://nowhere"}));
    EXPECT_EQ(ports->currentText(), "rfc2217://127.0.0.1:4001");
    const IniFile ini(path("Settings.ini"));
    EXPECT_EQ(ini.readString("CONFIGURATION", "NETWORK_SIGNS"), "rfc2217://127.0.0.1:4001");
    EXPECT_EQ(ini.readString("CONFIGURATION", "SERIAL_PORT"), "rfc2217://127.0.0.1:4001");
    // Started again, it is listed under its address and chosen.
    const QByteArray settings = readAll(path("Settings.ini"));
    m_app.reset();
    ASSERT_TRUE(start(settings));
    settle();
    view()->ports()->refresh();
    EXPECT_EQ(view()->portList()->currentText(), "rfc2217://127.0.0.1:4001");

    // The list's menu removes it again: from the list, NETWORK_SIGNS and the choice.
    QString offeredText;
    bool offeredEnabled = false;
    // The menu blocks the call that opens it, so the timer has to be set before the signal is
    // emitted. It then finds the menu as the active popup, notes its first entry and chooses it
    // with the Return key.
    QTimer::singleShot(100, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        QAction* remove = menu->actions().value(0);
        offeredText = remove->text();
        offeredEnabled = remove->isEnabled();
        menu->setActiveAction(remove);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // Emitted by hand in place of a right click on the list at that point. It returns once the
    // menu is closed, so the noted text can be checked right after it.
    emit view()->portList()->customContextMenuRequested(QPoint(5, 5));
    EXPECT_EQ(offeredText, "Remove this network sign");
    EXPECT_TRUE(offeredEnabled);
    settle();
    const IniFile after(path("Settings.ini"));
    EXPECT_EQ(after.readString("CONFIGURATION", "NETWORK_SIGNS"), "");
    EXPECT_EQ(view()->portList()->findText("rfc2217://127.0.0.1:4001"), -1);
}

TEST_F(DesktopTest, TheWindowCanBeResizedAndTheTextColumnStretches)
{
    ASSERT_TRUE(start());
    EXPECT_TRUE(frame()->windowFlags() & Qt::WindowMaximizeButtonHint ||
                !(frame()->windowFlags() & Qt::CustomizeWindowHint));
    frame()->resize(frame()->width(), frame()->height());
    settle();
    const int before = tableRow(0).content->width();
    frame()->resize(frame()->width() + 300, frame()->height() + 100);
    settle();
    EXPECT_GT(tableRow(0).content->width(), before + 200);
}

TEST_F(DesktopTest, EveryListShowsItsLongestEntryInEachLanguage)
{
    // The part of a row's list that shows its choice holds the list's longest entry whole.
    auto ExpectListsShowTheirLongestEntry = [this](const char* when) {
        SCOPED_TRACE(when);
        for (QComboBox* FormRow::*column : {&FormRow::contentType, &FormRow::effect, &FormRow::overlay}) {
            for (int i = 0; i < kRowCount; ++i) {
                QComboBox* list = tableRow(i).*column;
                int longest = 0;
                for (int k = 0; k < list->count(); ++k)
                    longest = std::max(longest, list->fontMetrics().horizontalAdvance(list->itemText(k)));
                QStyleOptionComboBox option;
                option.initFrom(list);
                const QRect field =
                    list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
                EXPECT_GE(field.width(), longest) << list->objectName().toStdString();
            }
        }
    };
    ASSERT_TRUE(start(shippedWith("LANGUAGE_INDEX=0", "LANGUAGE_INDEX=1")));
    settle();
    ExpectListsShowTheirLongestEntry("started in Chinese");
    QMenu* languages = frame()->menu(MainWindow::Menu::Language);
    languages->actions()[0]->trigger();
    settle();
    ExpectListsShowTheirLongestEntry("switched to English");
    languages->actions()[1]->trigger();
    settle();
    ExpectListsShowTheirLongestEntry("back to Chinese");
}

TEST_F(DesktopTest, TheProgramsOwnIconsFollowADarkTheme)
{
    ASSERT_TRUE(start());
    // The window manager's icon comes once the window is drawn: the program's own, at its sizes.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !frame()->windowIcon().isNull(); }, 5000));
    EXPECT_EQ(frame()->windowIcon().availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}}));
    // Light text on a dark window is what makes a dark theme here. The palette is set on the
    // frame, and settle() gives the program time to draw its icons again.
    QPalette dark = frame()->palette();
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    frame()->setPalette(dark);
    settle();
    const QImage icon = frame()->action(kRotate0)->icon().pixmap(QSize(16, 15)).toImage();
    // Counts pixels that are more than half opaque and brighter than 180. The theme's text colour
    // has a grey value of 230 and counts; a letter still drawn in a dark colour would give none.
    int light = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            if (qAlpha(icon.pixel(x, y)) > 128 && qGray(icon.pixel(x, y)) > 180) ++light;
    EXPECT_GT(light, 5) << "the letter is drawn in the theme's light text colour";
}

TEST_F(DesktopTest, TheWindowAndTheCommandLineExportTheSameBytesForAnyProject)
{
    // Values out of range, as a damaged or hand-made file holds them, and a picture named
    // relative to the project's folder.
    struct Case {
        const char* what;
        std::function<void(Project&)> change;
    };
    const Case cases[] = {
        {"a check value beyond 0..2", [](Project& p) { p.rows[0].enabled = 5; }},
        {"checked as 2",
         [](Project& p) {
             p.rows[1].enabled = 2;
             p.rows[1].blink = 2;
         }},
        {"flags of 5",
         [](Project& p) {
             p.rows[2].blink = 5;
             p.rows[2].border = -3;
         }},
        {"a speed without an entry", [](Project& p) { p.rows[2].speed = 9; }},
        {"an effect without an entry", [](Project& p) { p.rows[2].effect = 40; }},
        {"an overlay beyond the list", [](Project& p) { p.rows[2].overlay = 99; }},
        {"a negative overlay", [](Project& p) { p.rows[2].overlay = -1; }},
        {"a content type of 3", [](Project& p) { p.rows[2].contentType = 3; }},
        {"odd display options",
         [](Project& p) {
             p.pixelHeight = 14;
             p.brightness = 9;
             p.rotation = 45;
         }},
        {"a relative picture path",
         [](Project& p) {
             p.rows[3].contentType = 1;
             p.rows[3].content = "pictures/bar.bmp";
         }},
    };
    const QString startFolder = QDir::currentPath();
    ASSERT_TRUE(start());
    QDir(m_dir.path()).mkpath("projects/pictures");
    saveFile(path("projects/pictures/bar.bmp"), makeFilledBmp(24, 16, true));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        for (int row = 0; row < 4; ++row) {
            p.rows[row].enabled = 1;
            p.rows[row].content = QStringLiteral("Row %1").arg(row + 1);
            p.rows[row].speed = 3;
            p.rows[row].effect = 2;
            p.rows[row].fontFace = "DejaVu Sans";
            p.rows[row].fontWeight = 400;
        }
        c.change(p);
        const QString file = path(QStringLiteral("projects/case%1.zt4").arg(++n));
        writeAll(file, saveProject(p, LogoSettings()));

        ASSERT_TRUE(frame()->openProject(file)) << warnings.join('\n').toStdString();
        const QByteArray window = exportThroughWindow(path(QStringLiteral("window%1").arg(n)));
        const QByteArray cli = exportThroughCommandLine(file, path(QStringLiteral("cli%1").arg(n)));
        ASSERT_GT(window.size(), 175);
        ASSERT_GT(cli.size(), 175);
        EXPECT_EQ(withoutExportTime(window), withoutExportTime(cli));
    }
    // The content type 3 takes row 3's text for a picture's name, and says so at load.
    EXPECT_EQ(warnings, QStringList{"Row 3: Row 3 does not exist."}) << warnings.join('\n').toStdString();
    EXPECT_EQ(QDir::currentPath(), startFolder) << "the window leaves the working folder alone";
}

TEST_F(DesktopTest, AProjectOpenedAtStartIsDrawnAsTheCommandLineDrawsIt)
{
    // The window fits the faces of the project it opens on another thread while it builds its
    // form; what it sends must not depend on which thread fitted them. Faces that are moved into
    // the cell or sized down (Zen Hei Sharp), a bold one, the default one, a text logo.
    for (const int height : {12, 16}) {
        // The two heights use different logo images, image12 and image16, and fit the faces to
        // cells of different height.
        SCOPED_TRACE(height);
        Project p;
        p.pixelHeight = height;
        // Faces and weights are paired by row: the first row is Zen Hei Sharp at 400, the last the
        // same face at 700, and the third has neither face nor weight, which stands for the
        // default.
        const char* faces[] = {"WenQuanYi Zen Hei Sharp", "DejaVu Sans", "", "WenQuanYi Zen Hei Sharp"};
        const std::uint16_t weights[] = {400, 700, 0, 700};
        for (int row = 0; row < 4; ++row) {
            p.rows[row].enabled = 1;
            p.rows[row].content = QString::fromUtf8("光营时间 Open 9:00 gjpq");
            p.rows[row].fontFace = faces[row];
            p.rows[row].fontWeight = weights[row];
        }
        LogoSettings logo;
        logo.content = QString::fromUtf8("营业 Logo");
        logo.faceName = "WenQuanYi Zen Hei Sharp";
        logo.bold = 1;
        p.rows[0].overlay = 13;  // the logo, on the left
        const QString file = path(QStringLiteral("start%1.zt4").arg(height));
        writeAll(file, saveProject(p, logo));

        // The file is given as a program argument, so it is known early enough to be drawn ahead.
        // A recent file, as in the last start below, is reopened after the window is up.
        ASSERT_TRUE(start(QByteArray(), {file}));
        // The first picture was drawn on the fitting thread; counted and drawn again here, it is
        // the same.
        EXPECT_TRUE(view()->shownAsDrawnAhead());
        // The blanks around the number keep a count of 8 from being found inside 18 or 80.
        const QString usage = QStringLiteral(" %1 / ").arg(countUsedColumns(doc()->record()));
        EXPECT_TRUE(control<QGroupBox>(kTableBox)->title().contains(usage))
            << control<QGroupBox>(kTableBox)->title().toStdString();
        // Drawn once more on this thread from the same logo and picture folder, to compare with
        // the images the window took over. exists() is asserted so that two empty images cannot
        // pass as equal.
        const LogoImages logoImages = rebuildLogoImages(doc()->logo(), doc()->record().pictureFolder);
        ASSERT_TRUE(logoImages.exists());
        EXPECT_EQ(view()->logoImages().image12, logoImages.image12);
        EXPECT_EQ(view()->logoImages().image16, logoImages.image16);
        const QByteArray window = exportThroughWindow(path(QStringLiteral("window%1").arg(height)));
        const QByteArray cli = exportThroughCommandLine(file, path(QStringLiteral("cli%1").arg(height)));
        ASSERT_GT(window.size(), 175);
        EXPECT_EQ(withoutExportTime(window), withoutExportTime(cli));
    }
    // The shipped example (a picture row, Chinese text, a logo) is drawn ahead too, and so is a
    // new project at a start without one; a start that reopens the most recent project once the
    // window is up shows a new one first, drawn by the window.
    ASSERT_TRUE(start(QByteArray(), {QStringLiteral(LUCEBOX_SOURCE_DIR "/examples/welcome.zt4")}));
    EXPECT_TRUE(view()->shownAsDrawnAhead());
    ASSERT_TRUE(start());
    EXPECT_TRUE(view()->shownAsDrawnAhead());
    ASSERT_TRUE(start(QByteArray(), {}, {path("start16.zt4")}));
    EXPECT_FALSE(view()->shownAsDrawnAhead());
    // The reopening is posted work that runs after start() has returned, so the path is waited
    // for, up to five seconds, and not checked at once.
    EXPECT_TRUE(QTest::qWaitFor([this] { return doc()->path() == path("start16.zt4"); }, 5000));
}

}  // namespace
