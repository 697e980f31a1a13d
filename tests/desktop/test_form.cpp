/*
 * Works the main window's form with simulated clicks, keys and dialogs, and compares the controls,
 * the project record, the preview's dots and the titles. Each test calls start() before it touches
 * a control, often with a project file written beforehand. A handler for a modal dialog is set
 * before the step that opens it, because the dialog blocks until it is closed. Menu commands run
 * on a later turn of the event loop, so settle() or processEvents() stands between a trigger and
 * its checks. The transfer tests talk to a simulated sign, and messages that would have been shown
 * as warnings are collected in a list.
 */
#include "core/project/ProjectFile.h"
#include "core/render/DotPicture.h"
#include "core/render/PreviewRender.h"
#include "core/render/TextRasteriser.h"
#include "desktop/DotMatrixPreview.h"
#include "tests/desktop/UiFixture.h"
#include "tests/render/BmpWriter.h"
#include "tests/simulator/SimulatorProcess.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "desktop/FontChooser.h"
#include "desktop/NamedComboBox.h"

namespace {

using FormTest = UiTest;

// Each lit dot adds 1, as lit() is a truth value. A blank preview gives 0, which the test of File
// > New relies on.
int litDots(const DotGrid& g)
{
    int n = 0;
    for (int y = 0; y < g.lines(); ++y)
        for (int x = 0; x < g.columns(); ++x) n += g.lit(x, y);
    return n;
}

TEST_F(FormTest, TickingARowEnablesItAndMovesTheFocus)
{
    ASSERT_TRUE(start());
    EXPECT_FALSE(tableRow(2).content->isEnabled());
    // A real click and not setChecked(), because moving the focus to the row's text is part of
    // what is tested.
    QTest::mouseClick(tableRow(2).enable, Qt::LeftButton);
    for (QWidget* w : tableRow(2).widgets()) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(tableRow(2).content->hasFocus());
    EXPECT_TRUE(doc()->isModified());

    // Unticking disables them again and leaves the focus where it was.
    QTest::mouseClick(tableRow(2).enable, Qt::LeftButton);
    EXPECT_FALSE(tableRow(2).content->isEnabled());
    EXPECT_FALSE(tableRow(2).overlay->isEnabled());
}

TEST_F(FormTest, ANewlyTickedRowStartsAsTheRowEditedLast)
{
    // The two rows that are on differ in both speed and effect, so the values a new row takes show
    // which one it copied: 4 and 2 from the first, 6 and 7 from the second. The row at index 5 is
    // off but has a text.
    Project p;
    p.rows[0].enabled = 1;
    p.rows[0].content = "First";
    p.rows[0].speed = 4;
    p.rows[0].effect = 2;
    p.rows[1].enabled = 1;
    p.rows[1].content = "Second";
    p.rows[1].speed = 6;
    p.rows[1].effect = 7;
    p.rows[5].content = "Own";
    writeAll(path("p.zt4"), saveProject(p, LogoSettings()));
    ASSERT_TRUE(start(QByteArray(), {path("p.zt4")}));
    // No row edited yet: as the first row on.
    QTest::mouseClick(tableRow(2).enable, Qt::LeftButton);
    EXPECT_EQ(tableRow(2).speed->currentIndex(), 4);
    EXPECT_EQ(tableRow(2).effect->currentIndex(), 2);
    // After an edit of row 2: as row 2.
    QTest::keyClicks(tableRow(1).content, "!");
    QTest::mouseClick(tableRow(3).enable, Qt::LeftButton);
    EXPECT_EQ(tableRow(3).speed->currentIndex(), 6);
    EXPECT_EQ(tableRow(3).effect->currentIndex(), 7);
    // A row with a text of its own keeps its settings.
    QTest::mouseClick(tableRow(5).enable, Qt::LeftButton);
    EXPECT_EQ(tableRow(5).speed->currentIndex(), 0);
    EXPECT_EQ(tableRow(5).effect->currentIndex(), 0);
    // The record is brought up to date from the controls before it is read, which shows that the
    // copied settings reach the project and not just the lists.
    view()->writeControlsToRecord();
    EXPECT_EQ(view()->record().rows[3].speed, 6);
}

TEST_F(FormTest, ALoneAmpersandIsExplainedUnderItsRowOnceAndCanBeShown)
{
    ASSERT_TRUE(start());
    QTest::mouseClick(tableRow(0).enable, Qt::LeftButton);
    QWidget* hint = tableRow(0).ampersandHint;
    // Typed key by key, the text holds a lone "&" for a moment, after the first of the two. The
    // hint must not react to that.
    QTest::keyClicks(tableRow(0).content, "Coffee && cake");
    // Long enough for a hint to have come up; checked at once, the expectation would pass even if
    // one were on its way.
    QTest::qWait(700);
    EXPECT_FALSE(hint->isVisible()) << "a doubled one shows itself";
    tableRow(0).content->clear();
    QTest::keyClicks(tableRow(0).content, "Coffee & cake");
    ASSERT_TRUE(eventually([&] { return hint->isVisible(); }));
    EXPECT_TRUE(tableRow(0).ampersandText->text().startsWith("On the sign \"&\" underlines"));
    // In a button's text Qt shows "&&" as one "&", so the user reads a single one here.
    EXPECT_EQ(tableRow(0).ampersandFix->text(), "Show each \"&&\"");
    // A hint row takes room only while it shows: the next row stays just under its own.
    EXPECT_LT(tableRow(0).content->geometry().bottom(), hint->geometry().top());
    // The button doubles the lone "&" in the row's text, which turns "Coffee & cake" into "Coffee
    // && cake" and leaves the hint without a reason.
    QTest::mouseClick(tableRow(0).ampersandFix, Qt::LeftButton);
    EXPECT_EQ(tableRow(0).content->text(), "Coffee && cake");
    EXPECT_FALSE(hint->isVisible());
    // Said once: a later lone "&" in that row is not explained again.
    QTest::keyClicks(tableRow(0).content, " & tea");
    QTest::qWait(700);
    EXPECT_FALSE(hint->isVisible());
    // The text reaches the record as typed (the sign underlines as it always has).
    view()->writeControlsToRecord();
    EXPECT_EQ(view()->record().rows[0].content, "Coffee && cake & tea");
}

TEST_F(FormTest, EditUndoAndRedoStepThroughTheRowsAndTheOptions)
{
    ASSERT_TRUE(start());
    QAction* undo = frame()->action(kEditUndo);
    QAction* redo = frame()->action(kEditRedo);
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->text(), "&Undo");
    EXPECT_EQ(undo->shortcut(), QKeySequence("Ctrl+Z"));
    frame()->menu(MainWindow::Menu::Edit)->popup(QPoint());  // its states are set as it opens
    frame()->menu(MainWindow::Menu::Edit)->hide();
    EXPECT_FALSE(undo->isEnabled());

    // Ticking the row and typing "Coffee" follow each other without a pause and become one step,
    // so the third undo below takes back both.
    QTest::mouseClick(tableRow(0).enable, Qt::LeftButton);
    QTest::keyClicks(tableRow(0).content, "Coffee");
    QTest::qWait(700);  // a pause: the typing is one step
    // The words and the effect are changed without a pause between them, so they too are one step:
    // the second undo returns the text to "Coffee" and the effect to 0 together.
    QTest::keyClicks(tableRow(0).content, " and cake");
    tableRow(0).effect->setCurrentIndex(6);
    QTest::qWait(700);
    frame()->action(kRotate90)->trigger();
    // Lets the queued rotation command run before the pause, so that it is recorded as the third
    // step.
    QCoreApplication::processEvents();
    QTest::qWait(700);
    EXPECT_EQ(view()->record().rotation, 90);

    // Undo goes back step by step, the rotation first. (Ctrl+Z in a row's text reaches it too:
    // the accessibility tests press it on a real screen.)
    auto press = [](QAction* a) {
        a->trigger();
        QCoreApplication::processEvents();
    };
    press(undo);
    EXPECT_EQ(view()->record().rotation, 0);
    EXPECT_EQ(tableRow(0).content->text(), "Coffee and cake");
    press(undo);
    EXPECT_EQ(tableRow(0).content->text(), "Coffee");
    EXPECT_EQ(tableRow(0).effect->currentIndex(), 0);
    press(undo);
    EXPECT_EQ(tableRow(0).content->text(), "");
    EXPECT_FALSE(tableRow(0).enable->isChecked());
    EXPECT_FALSE(tableRow(0).content->isEnabled()) << "the row's controls follow its box";
    // Three steps were recorded and three taken back, so nothing is left.
    EXPECT_FALSE(view()->canUndo());
    // Going back to the start does not clear the modified flag.
    EXPECT_TRUE(doc()->isModified());

    // Redo goes forward again, to the end.
    press(redo);
    EXPECT_TRUE(tableRow(0).enable->isChecked());
    EXPECT_EQ(tableRow(0).content->text(), "Coffee");
    // Two more steps, the words with the effect and then the rotation, use up what can be redone.
    press(redo);
    press(redo);
    EXPECT_EQ(tableRow(0).content->text(), "Coffee and cake");
    EXPECT_EQ(view()->record().rotation, 90);
    EXPECT_FALSE(view()->canRedo());
    view()->writeControlsToRecord();
    EXPECT_EQ(view()->record().rows[0].effect, 6);

    // A project opened starts a history of its own.
    ASSERT_TRUE(doc()->save(path("p.zt4"), nullptr));
    ASSERT_TRUE(frame()->openProject(path("p.zt4")));
    EXPECT_FALSE(view()->canUndo());
}

TEST_F(FormTest, TypingUpdatesThePreviewAndTheUsageTitle)
{
    ASSERT_TRUE(start());
    QGroupBox* table = control<QGroupBox>(1000);
    EXPECT_EQ(table->title(), "Messages (columns used / available): 0 / 4096");
    QTest::mouseClick(tableRow(0).enable, Qt::LeftButton);
    QTest::keyClicks(tableRow(0).content, "Hello");
    // The column count and the preview are brought up to date after the typing, not within each
    // key press.
    settle();
    EXPECT_TRUE(table->title().startsWith("Messages (columns used / available): "));
    // The title ends in "used / available", three parts split by spaces, so the third from the end
    // is the used number: from "... 30 / 4096" it takes 30. Text that is no number would give 0
    // and fail the next check.
    const int used = table->title().section(' ', -3, -3).toInt();
    EXPECT_GT(used, 20);
    EXPECT_GT(litDots(view()->preview()->renderDots()), 20);
}

TEST_F(FormTest, SwitchingARowToPictureChangesItsButtonAndRecounts)
{
    ASSERT_TRUE(start());
    // 40 columns wide and 16 lines high, the sign's default height, so as a picture the row must
    // count 40 columns.
    const QString picture = saveFile(path("wide.bmp"), makeFilledBmp(40, 16, true));
    QTest::mouseClick(tableRow(3).enable, Qt::LeftButton);
    // The row still holds text at this point, so the path itself is counted as words and the title
    // shows another number than it will for the picture.
    tableRow(3).content->setText(picture);
    const QString before = control<QGroupBox>(1000)->title();
    tableRow(3).contentType->setCurrentIndex(1);
    EXPECT_EQ(tableRow(3).fontButton->text(), "...");
    EXPECT_EQ(tableRow(3).content->text(), picture);
    // The space before 40 matters: without it a count such as 140 would pass too.
    EXPECT_TRUE(control<QGroupBox>(1000)->title().endsWith(" 40 / 4096"))
        << control<QGroupBox>(1000)->title().toStdString();
    EXPECT_NE(control<QGroupBox>(1000)->title(), before);
    tableRow(3).contentType->setCurrentIndex(0);
    EXPECT_EQ(tableRow(3).fontButton->text(), "A");
}

TEST_F(FormTest, TheFontChooserDrivenToABoldFaceStores700)
{
    ASSERT_TRUE(start());
    QTest::mouseClick(tableRow(0).enable, Qt::LeftButton);
    bool sawChooser = false;
    whenModal([&](QWidget* modal) {
        auto* chooser = qobject_cast<FontChooser*>(modal);
        ASSERT_NE(chooser, nullptr);
        sawChooser = true;
        EXPECT_EQ(chooser->styleList()->currentIndex(), 0) << "no face chosen yet: regular";
        chooser->faceList()->setCurrentFont(QFont("DejaVu Sans"));
        // The second entry of the style list is the bold one, and it is stored as weight 700.
        chooser->styleList()->setCurrentIndex(1);
        chooser->accept();
    });
    QTest::mouseClick(tableRow(0).fontButton, Qt::LeftButton);
    // The checks inside the handler run only if a dialog came up; this one fails if none did.
    EXPECT_TRUE(sawChooser);
    EXPECT_EQ(view()->record().rows[0].fontFace, "DejaVu Sans");
    EXPECT_EQ(view()->record().rows[0].fontWeight, 700);

    // Cancel leaves face and weight alone.
    whenModal([](QWidget* modal) { modal->close(); });
    QTest::mouseClick(tableRow(0).fontButton, Qt::LeftButton);
    EXPECT_EQ(view()->record().rows[0].fontWeight, 700);
}

TEST_F(FormTest, TheFontChooserListsEachFamilyOnceWithoutItsFoundry)
{
    ASSERT_TRUE(start());
    // Built directly and not shown, since the test needs nothing but its list. No row's font is
    // involved.
    FontChooser chooser(frame(), view()->language(), 16, false);
    QStringList families;
    for (int i = 0; i < chooser.faceList()->count(); ++i) families << chooser.faceList()->itemText(i);
    EXPECT_GT(families.size(), 3);
    // Qt adds the foundry in square brackets to a family that several foundries supply; that
    // suffix must not reach the list.
    for (const QString& family : families) EXPECT_FALSE(family.contains(" [")) << family.toStdString();
    QStringList once = families;
    // removeDuplicates() keeps the first of each name, so the two lists are equal only if no
    // family was there twice.
    once.removeDuplicates();
    EXPECT_EQ(once, families);
    // A face a project names with its foundry is found by its family.
    chooser.preset(QStringLiteral("DejaVu Sans [PfEd]"), 400, false);
    EXPECT_EQ(chooser.face(), "DejaVu Sans");
}

TEST_F(FormTest, TheFontChooserOpensOnTheRowsFontAndOkWithoutAChangeKeepsIt)
{
    QAccessible::installFactory(accessibleComboBoxFactory);  // as the program does at start
    ASSERT_TRUE(start());
    QTest::mouseClick(tableRow(0).enable, Qt::LeftButton);
    tableRow(0).content->setText("Hello");
    ASSERT_TRUE(doc()->save(path("font.zt4"), nullptr));
    // Taken with the row's font still unset; the first case compares with it after OK.
    const DotGrid before = view()->preview()->renderDots();
    struct Case {
        QString face;  // the row's font before
        std::uint16_t weight;
        QString shown;  // what the chooser opens on
        int style;
    };
    // The first case is a row without a font: the chooser shows the default face in regular, but
    // OK must leave the record's face empty and its weight 0 and not write the default's name into
    // it. The second is a bold face that has to come back unchanged.
    const Case cases[] = {
        {QString(), 0, defaultSignFace(), 0},
        {QStringLiteral("DejaVu Serif"), 700, QStringLiteral("DejaVu Serif"), 1},
    };
    for (const Case& c : cases) {
        // Put straight into the record, which is where the chooser gets the row's font from.
        view()->record().rows[0].fontFace = c.face;
        view()->record().rows[0].fontWeight = c.weight;
        QString shown;
        // Not a valid index, so a handler that did not run cannot pass for "regular".
        int style = -1;
        whenModal([&](QWidget* modal) {
            auto* chooser = qobject_cast<FontChooser*>(modal);
            ASSERT_NE(chooser, nullptr);
            shown = chooser->faceList()->currentText();
            style = chooser->styleList()->currentIndex();
            // A screen reader hears the list by its label, and its face as the value.
            QAccessibleInterface* list = QAccessible::queryAccessibleInterface(chooser->faceList());
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->text(QAccessible::Name), "Font:");
            EXPECT_EQ(list->text(QAccessible::Value), shown);
            chooser->accept();
        });
        QTest::mouseClick(tableRow(0).fontButton, Qt::LeftButton);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(style, c.style);
        EXPECT_EQ(view()->record().rows[0].fontFace, c.face) << "OK without a change";
        EXPECT_EQ(view()->record().rows[0].fontWeight, c.weight);
        // Just for the first case, because the second has put another font into the record, so
        // both the dots and the saved file differ from it.
        if (c.face.isEmpty()) {
            EXPECT_EQ(view()->preview()->renderDots(), before);
            EXPECT_FALSE(doc()->hasUnsavedChanges());
        }
    }
}

TEST_F(FormTest, PixelHeight12GivesA23PixelPreviewAndACapacityOf5461)
{
    ASSERT_TRUE(start());
    // 16 lines at 2 pixels each, less the gap after the last: 16 * 2 - 1 = 31. For 12 lines the
    // same sum gives 23.
    EXPECT_EQ(view()->preview()->height(), 31);
    EXPECT_EQ(view()->preview()->minimumHeight(), 31);
    EXPECT_TRUE(frame()->action(kPixelHeight16)->isChecked());
    // The height in use is ticked and cannot be chosen again; after the change the two entries
    // swap roles.
    EXPECT_FALSE(frame()->action(kPixelHeight16)->isEnabled());
    frame()->action(kPixelHeight12)->trigger();
    settle();  // commands run on the next turn of the event loop
    // 23 pixels at the least; the room a larger window gave it stays, with larger dots or space.
    EXPECT_EQ(view()->preview()->minimumHeight(), 23);
    EXPECT_EQ(view()->preview()->renderDots().lines(), 12);
    // Fewer lines leave room for more columns. 4096 columns of 16 lines are 65536 dots, and 65536
    // / 12 rounded down is 5461.
    EXPECT_TRUE(control<QGroupBox>(1000)->title().endsWith(" 0 / 5461"));
    EXPECT_TRUE(frame()->action(kPixelHeight12)->isChecked());
    EXPECT_FALSE(frame()->action(kPixelHeight12)->isEnabled());
    EXPECT_TRUE(frame()->action(kPixelHeight16)->isEnabled());
}

TEST_F(FormTest, ALoadedProjectShowsInTheFormAndThePreview)
{
    // Nearly every value differs from its default, so a control that was not filled from the file
    // shows up.
    Project s;
    s.pixelHeight = 12;
    s.rotation = 270;
    s.rows[1].enabled = 1;
    s.rows[1].contentType = 1;
    // 8 columns wide and as high as the project's 12 lines; the title below must count those 8.
    s.rows[1].content = saveFile(path("a.bmp"), makeFilledBmp(8, 12, true));
    s.rows[1].speed = 7;
    s.rows[1].effect = 6;
    s.rows[1].overlay = 14;
    s.rows[1].blink = 1;
    s.rows[1].border = 1;
    s.rows[2].overlay = 20;  // no such entry: the list shows no selection
    writeAll(path("p.zt4"), saveProject(s, LogoSettings()));
    ASSERT_TRUE(start(QByteArray(), {path("p.zt4")}));
    EXPECT_TRUE(tableRow(1).enable->isChecked());
    EXPECT_EQ(tableRow(1).contentType->currentIndex(), 1);
    EXPECT_EQ(tableRow(1).content->text(), s.rows[1].content);
    EXPECT_EQ(tableRow(1).speed->currentIndex(), 7);
    EXPECT_EQ(tableRow(1).effect->currentIndex(), 6);
    EXPECT_EQ(tableRow(1).overlay->currentIndex(), 14);
    EXPECT_TRUE(tableRow(1).flag1->isChecked());
    EXPECT_TRUE(tableRow(1).flag2->isChecked());
    // An index of -1 means no selection. The value is out of the list's range, and the row must
    // not show some neighbouring entry in its place.
    EXPECT_EQ(tableRow(2).overlay->currentIndex(), -1);
    EXPECT_EQ(view()->preview()->height(), 23);
    EXPECT_TRUE(frame()->action(kRotate270)->isChecked());
    EXPECT_TRUE(control<QGroupBox>(1000)->title().endsWith(" 8 / 5461"));
    // "[*]" is Qt's placeholder for the modified mark. windowTitle() returns it as it stands, and
    // whether the mark is drawn depends on isWindowModified().
    EXPECT_EQ(frame()->windowTitle(), "Lucebox v4.0.0.1 - p.zt4[*]");
    EXPECT_FALSE(doc()->isModified()) << "opening a project does not modify it";
}

TEST_F(FormTest, TheModifiedFlagFollowsItsRules)
{
    ASSERT_TRUE(start());
    // Two things are followed through this test: isModified(), set by any command on the project,
    // and hasUnsavedChanges(), which is true when the content differs from what was saved. The
    // title's mark goes by the second.
    EXPECT_FALSE(doc()->isModified());
    EXPECT_EQ(frame()->windowTitle(), "Lucebox v4.0.0.1 - Untitled[*]");
    EXPECT_FALSE(frame()->isWindowModified());

    // Choosing the rotation already set changes nothing but marks the project; there is nothing
    // to save, so no mark in the title and no prompt.
    frame()->action(kRotate0)->trigger();
    settle();  // commands run on the next turn of the event loop
    EXPECT_TRUE(doc()->isModified());
    EXPECT_FALSE(doc()->hasUnsavedChanges());
    EXPECT_FALSE(frame()->isWindowModified());
    ASSERT_TRUE(doc()->save(path("saved.zt4"), nullptr));
    EXPECT_FALSE(doc()->isModified());

    // A brightness level marks it and neither recounts nor repaints.
    frame()->action(kBrightness1 + 4)->trigger();
    settle();  // commands run on the next turn of the event loop
    EXPECT_TRUE(doc()->isModified());
    EXPECT_TRUE(doc()->hasUnsavedChanges());
    EXPECT_TRUE(frame()->isWindowModified());
    EXPECT_EQ(view()->record().brightness, 5);
    // Opening the saved file drops level 5 and brings back 3, the level at the time of saving, and
    // both flags start clean.
    ASSERT_TRUE(frame()->openProject(path("saved.zt4")));
    EXPECT_FALSE(doc()->isModified());
    EXPECT_FALSE(frame()->isWindowModified());
    EXPECT_EQ(view()->record().brightness, 3);

    // Clicking into a row's text box marks it; the port list does not.
    QTest::mouseClick(tableRow(0).enable, Qt::LeftButton);
    // With the focus moved out of the text box, the click further down really enters it; otherwise
    // nothing would change there.
    tableRow(0).speed->setFocus();  // somewhere else in the row
    ASSERT_TRUE(doc()->save(path("saved.zt4"), nullptr));
    EXPECT_FALSE(doc()->isModified());
    // The port belongs to the desktop and not to the project, so choosing one leaves the flag
    // alone.
    control<QComboBox>(kPortList)->setCurrentIndex(0);
    EXPECT_FALSE(doc()->isModified());
    QTest::mouseClick(tableRow(0).content, Qt::LeftButton);
    EXPECT_TRUE(doc()->isModified());

    // Only a real change is something to save: typing marks the title, typing it away again
    // takes the mark back, and closing asks nothing.
    EXPECT_FALSE(doc()->hasUnsavedChanges());
    QTest::keyClicks(tableRow(0).content, "Hi");
    EXPECT_TRUE(frame()->isWindowModified());
    // Two keys for the two letters of "Hi", after which the text is again what was saved.
    QTest::keyClick(tableRow(0).content, Qt::Key_Backspace);
    QTest::keyClick(tableRow(0).content, Qt::Key_Backspace);
    EXPECT_FALSE(frame()->isWindowModified());
    bool prompted = false;
    whenModal(
        [&prompted](QWidget* modal) {
            // The handler is also called when no dialog came up, with a null pointer; that is the
            // expected case here.
            if (!modal) return;
            prompted = true;
            modal->close();
        },
        0);
    // True means the caller may go on. With nothing to save it returns without asking, even though
    // isModified() is set.
    EXPECT_TRUE(doc()->saveModified(frame(), view()->language(), nullptr));
    QTest::qWait(60);  // the watch above runs once
    EXPECT_FALSE(prompted);
}

TEST_F(FormTest, PreviewOfAPictureRowWithALeftClockAtAFixedTime)
{
    ASSERT_TRUE(start());
    // 3 x 2 picture: white, black, white / black, white, black.
    BmpSpec b;
    b.width = 3;
    b.height = 2;
    b.bitsPerPixel = 24;
    // The rows are given from the top down. White dots are lit, so the sign shows "#.#" above
    // ".#.".
    b.pixels = {{0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}, {0xFF000000, 0xFFFFFFFF, 0xFF000000}};
    const QString picture = saveFile(path("checker.bmp"), makeBmp(b));
    DotMatrixPreview* preview = view()->preview();
    const QDateTime fixed(QDate(2024, 3, 3), QTime(10, 5, 7));
    // The preview takes the time from this function instead of the system clock, so the dots are
    // the same on each run.
    preview->setClock([fixed] { return fixed; });
    preview->setContent(1, picture);
    preview->setOverlay(1);
    const DotGrid dots = preview->renderDots();

    // The clock is as wide as "88:88:88" plus one blank column; the picture starts after it.
    QImage probe(400, 16, QImage::Format_RGB32);
    probe.fill(Qt::black);
    bool phase = false;
    // The width is found by drawing the same overlay on a scratch image, not by a fixed number,
    // because it depends on the font. The drawing is also used below to compare the clock's dots.
    const int ow = drawOverlay(probe, 1, 16, LogoImages(), fixed, phase).width();
    // Guards the checks that follow: with no clock drawn, column ow - 1 would lie outside the
    // picture.
    ASSERT_GT(ow, 20);
    QString expected;
    for (int y = 0; y < 16; ++y) {
        // Builds the picture as text: the first line is "#.#.....", the second ".#......", and the
        // other 14 are blank. The picture's 2 lines sit at the top and nothing is lit after its 3
        // columns.
        for (int x = 0; x < 8; ++x) expected += (y == 0 && (x == 0 || x == 2)) || (y == 1 && x == 1) ? u'#' : u'.';
        expected += u'\n';
    }
    QString shown;
    for (int y = 0; y < 16; ++y) {
        // Starts at column ow, right after the clock, and covers the same 8 columns as the
        // expected text.
        for (int x = ow; x < ow + 8; ++x) shown += dots.lit(x, y) ? u'#' : u'.';
        shown += u'\n';
    }
    EXPECT_EQ(shown, expected);
    for (int y = 0; y < 16; ++y) EXPECT_FALSE(dots.lit(ow - 1, y)) << "the blank column";
    // The clock's dots are those of 10:05:07 drawn in the default font at 16 lines.
    const DotGrid clock = dotsFromImage(probe.copy(0, 0, ow, 16), 128);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < ow; ++x) ASSERT_EQ(dots.lit(x, y), clock.lit(x, y)) << x << "," << y;
    EXPECT_TRUE(preview->clockTimerRunning());
    // This overlay is not a clock, so nothing has to be redrawn each second and the timer must
    // stop.
    preview->setOverlay(7);
    EXPECT_FALSE(preview->clockTimerRunning());
}

TEST_F(FormTest, ADownloadFromTheWindowStoppedMidway)
{
    // The delay slows the simulated sign down, so that the transfer is still going when Stop is
    // pressed.
    SimulatorProcess sim({"--display-name", "Window test", "--delay", "20", "--log", path("log.jsonl")});
    ASSERT_TRUE(sim.ok());
    ASSERT_TRUE(start());
    ASSERT_TRUE(choosePort("Window test"));

    // A row wide enough for many chunks of command 4.
    showPictureInFirstRow(1024);

    QPushButton* download = control<QPushButton>(kDownloadButton);
    QPushButton* stop = control<QPushButton>(kStopButton);
    QProgressBar* progress = control<QProgressBar>(kProgressBar);
    bool stopWasShown = false;
    int progressSeen = 0;
    // Set before the click that starts the download; it fires while the transfer runs. The values
    // are stored here and checked later, once the transfer has ended.
    QTimer::singleShot(600, [&] {
        // Stop takes the place of Download while a transfer runs, so one must be visible and the
        // other hidden.
        stopWasShown = stop->isVisible() && !download->isVisible();
        progressSeen = progress->value();
        QTest::mouseClick(stop, Qt::LeftButton);
    });
    QTest::mouseClick(download, Qt::LeftButton);
    ASSERT_TRUE(waitForTransfer());

    EXPECT_TRUE(stopWasShown);
    EXPECT_GT(progressSeen, 25);
    EXPECT_FALSE(stop->isVisible());
    EXPECT_TRUE(download->isVisible());
    // After a stop the bar returns to 0 and does not stay where it was.
    EXPECT_EQ(progress->value(), 0);
    EXPECT_FALSE(view()->isBusy());
    // Stopping is the user's own choice and is not reported as an error.
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    // The simulator's log is counted by its line ends. From 6 to 67 lines pass: enough to show
    // that the transfer had begun, and too few for a complete one.
    const int frames = int(readAll(path("log.jsonl")).count('\n'));
    EXPECT_GT(frames, 5);
    EXPECT_LT(frames, 4 + 64) << "Stop ended it before command 4 was through";
}

TEST_F(FormTest, ClosingOrOpeningDuringATransferIsRefused)
{
    SimulatorProcess sim({"--display-name", "Busy test", "--delay", "20"});
    ASSERT_TRUE(sim.ok());
    ASSERT_TRUE(start());
    ASSERT_TRUE(choosePort("Busy test"));
    showPictureInFirstRow(1024);
    writeAll(path("other.zt4"), saveProject(Project(), LogoSettings()));

    // Both start as true, so the checks below also fail if the timer did not run during the
    // transfer.
    bool closed = true, opened = true;
    QTimer::singleShot(300, [&] {
        closed = frame()->close();
        opened = frame()->openProject(path("other.zt4"));
        // Ends the transfer so that waitForTransfer() need not wait for all 1024 columns.
        view()->transfers()->stop();
    });
    QTest::mouseClick(control<QPushButton>(kDownloadButton), Qt::LeftButton);
    ASSERT_TRUE(waitForTransfer());
    EXPECT_FALSE(closed);
    EXPECT_FALSE(opened);
    // One warning for the refused close and one for the refused opening; the first tells the user
    // to stop the transfer.
    EXPECT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings.value(0).contains("Stop")) << warnings.join('\n').toStdString();
    EXPECT_EQ(tableRow(0).content->text(), path("wide.bmp")) << "the project stayed";
}

}  // namespace

namespace {

TEST_F(FormTest, ExportFromTheWindowWritesCodeBinIntoTheChosenFolder)
{
    ASSERT_TRUE(start());
    // The folder is made first, because the chooser has to have an existing one to accept.
    QDir(m_dir.path()).mkpath("out");
    showPictureInFirstRow(16, "row.bmp");
    QString title;
    whenModal([&](QWidget* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(chooser, nullptr);
        title = chooser->windowTitle();
        chooser->setDirectory(path("out"));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(chooser, "accept");
    });
    QTest::mouseClick(control<QPushButton>(kExportButton), Qt::LeftButton);
    EXPECT_EQ(title, "Choose the export folder") << "the language's words";
    const QByteArray bin = readAll(path("out/code.bin"));
    // 175 bytes come before the dots, then 16 columns of 16 lines, which is 2 bytes a column: 175
    // + 32 = 207.
    ASSERT_EQ(bin.size(), 175 + 16 * 2);
    EXPECT_EQ(bin.mid(175, 2), QByteArray(2, '\0'));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();

    // A logo overlay without a logo is refused before any folder is asked for.
    tableRow(0).overlay->setCurrentIndex(13);
    // No dialog handler is set this time: the refusal has to come before the folder chooser, which
    // would otherwise open and wait for an answer.
    QTest::mouseClick(control<QPushButton>(kExportButton), Qt::LeftButton);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("logo")) << warnings[0].toStdString();
}

TEST_F(FormTest, TimeSyncWithoutAPortSaysSo)
{
    ASSERT_TRUE(start());
    // Emptied by hand, so the result does not depend on the serial ports of the machine running
    // the test.
    control<QComboBox>(kPortList)->clear();
    QTest::mouseClick(control<QPushButton>(kTimeSyncButton), Qt::LeftButton);
    ASSERT_TRUE(waitForTransfer());
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("No serial port is selected")) << warnings[0].toStdString();
}

}  // namespace

namespace {

TEST_F(FormTest, NewStartsOverAfterTheSavePrompt)
{
    ASSERT_TRUE(start());
    QTest::mouseClick(tableRow(0).enable, Qt::LeftButton);  // row 1 on
    tableRow(0).content->setText("Hello");
    // A clock keeps a timer running in the preview, which lets the test check later that New stops
    // it.
    tableRow(0).overlay->setCurrentIndex(2);  // a clock
    ASSERT_TRUE(doc()->save(path("kept.zt4"), nullptr));
    // Opened again so that the title carries the file's name and the brightness change below is
    // the one unsaved difference.
    ASSERT_TRUE(frame()->openProject(path("kept.zt4")));
    const QByteArray kept = readAll(path("kept.zt4"));
    EXPECT_TRUE(frame()->action(kFileNew)->text().startsWith("&New"))
        << frame()->action(kFileNew)->text().toStdString();
    frame()->action(kBrightness1)->trigger();
    settle();
    ASSERT_TRUE(doc()->isModified());

    // Sets up the answer to the next message box only, so it is called again before each File >
    // New.
    const auto answer = [](QMessageBox::StandardButton button) {
        whenModal([button](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            box->button(button)->click();
        });
    };
    // Cancel keeps everything as it was.
    answer(QMessageBox::Cancel);
    frame()->action(kFileNew)->trigger();
    settle();
    EXPECT_TRUE(tableRow(0).enable->isChecked());
    EXPECT_EQ(frame()->windowTitle(), "Lucebox v4.0.0.1 - kept.zt4[*]");
    EXPECT_TRUE(frame()->isWindowModified());

    // No: the form starts over, untitled and unchanged; the file stays as it was.
    answer(QMessageBox::No);
    frame()->action(kFileNew)->trigger();
    settle();
    EXPECT_FALSE(tableRow(0).enable->isChecked());
    EXPECT_EQ(tableRow(0).content->text(), "");
    // The preview shows nothing of the old project, neither its text nor its clock.
    EXPECT_EQ(litDots(view()->preview()->renderDots()), 0);
    EXPECT_FALSE(view()->preview()->clockTimerRunning());
    EXPECT_EQ(frame()->windowTitle(), "Lucebox v4.0.0.1 - Untitled[*]");
    EXPECT_FALSE(doc()->isModified());
    EXPECT_EQ(readAll(path("kept.zt4")), kept);
}

}  // namespace

namespace {

TEST_F(FormTest, APictureThatCannotBeUsedIsSaidAtLoadAndWithEachTransferAndExport)
{
    // The first row can be sent and the second names a file that does not exist. Rows count from 0
    // in the record and from 1 in messages, so index 1 is reported as "Row 2".
    Project p;
    p.rows[0].enabled = 1;
    p.rows[0].content = "Hi";
    p.rows[1].enabled = 1;
    p.rows[1].contentType = kContentImage;
    p.rows[1].content = "nothere.bmp";
    writeAll(path("p.zt4"), saveProject(p, LogoSettings()));
    // A sign to download to: the refusal comes once its port is open, whatever devices the
    // machine has.
    SimulatorProcess sim({"--display-name", "Picture test"});
    ASSERT_TRUE(sim.ok());
    ASSERT_TRUE(start(QByteArray(), {path("p.zt4")}));
    settle();
    ASSERT_TRUE(choosePort("Picture test"));
    const QString said = "Row 2: nothere.bmp does not exist.";
    // Comparing the whole list shows that the missing picture is reported once and that nothing
    // else is.
    ASSERT_EQ(warnings, QStringList{said}) << "at load";
    // Emptied so that the count further down covers the download alone.
    warnings.clear();

    // The export still succeeds, as the text row has something to write. The missing picture is
    // added after the result in the status bar.
    exportThroughWindow(path("out"));
    EXPECT_EQ(frame()->statusText(), "Exported to " + path("out/code.bin") + ". " + said);
    // A result longer than the window is wide wraps, and the status bar grows to show it whole.
    QStringList rows;
    // arg() replaces each "%1" in the string, so the row and the picture get the same number: "Row
    // 3: picture3.bmp does not exist."
    for (int i = 1; i <= 8; ++i) rows << QStringLiteral("Row %1: picture%1.bmp does not exist.").arg(i);
    // Sent straight from the view, so the layout can be tested without eight broken rows.
    emit view()->statusMessage(rows.join(u' '));
    settle();
    auto* result = frame()->statusBar()->findChild<QLabel*>("statusResult");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->text(), rows.join(u' '));
    // More than one and a half times the font's height at the present width means at least two
    // lines. The next check asks that the label really has that height.
    EXPECT_GT(result->heightForWidth(result->width()), result->fontMetrics().height() * 3 / 2) << "wrapped";
    EXPECT_GE(result->height(), result->heightForWidth(result->width()));

    // Only the picture left: nothing to send, and why.
    QTest::mouseClick(tableRow(0).enable, Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(kDownloadButton), Qt::LeftButton);
    ASSERT_TRUE(waitForTransfer());
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("There is nothing to send")) << warnings[0].toStdString();
    // The reason stands on a line of its own at the end, after the general message.
    EXPECT_TRUE(warnings[0].endsWith("\n" + said)) << warnings[0].toStdString();
    EXPECT_TRUE(frame()->statusText().endsWith(said));
}

}  // namespace

namespace {

TEST_F(FormTest, ALargerWindowGivesTheTextsWidthThePreviewLargerDotsAndKeepsTheButtonsAtTheBottom)
{
    ASSERT_TRUE(start());
    // Measured before the window grows; the row's text must gain more than 400 of the 600 added
    // pixels.
    const int textWidth = tableRow(0).content->width();
    EXPECT_EQ(view()->preview()->pitch(), 2);
    frame()->resize(frame()->width() + 600, frame()->height() + 400);
    settle();
    EXPECT_GT(tableRow(0).content->width(), textWidth + 400) << "the rows' text takes the width";
    const int pitch = view()->preview()->pitch();
    EXPECT_GT(pitch, 2) << "larger whole dots";
    // Width divided by the pitch is the number of columns in view. Larger dots must not push it
    // below 350.
    EXPECT_GE(view()->preview()->width() / pitch, 350) << "as many columns in view as before";
    // The gap after the last line may be missing, hence half a dot less. With a pitch of 4 that is
    // 16 * 4 - 2 = 62 pixels.
    EXPECT_GE(view()->preview()->height(), 16 * pitch - pitch / 2) << "room for every line";
    EXPECT_EQ(view()->preview()->renderDots().lines(), 16);
    QWidget* bar = control<QGroupBox>(kBarBox);
    // Up to 12 pixels of margin are allowed below the button box; extra height must go to the
    // parts above it.
    EXPECT_GE(bar->geometry().bottom(), view()->height() - 12) << "the buttons stay at the bottom";
    EXPECT_LE(control<QPushButton>(kDownloadButton)->height(), 2 * control<QComboBox>(kPortList)->height())
        << "a button does not stretch";
}

}  // namespace

namespace {

TEST_F(FormTest, TheReservedEffectIsNotOfferedButAProjectThatHoldsItKeepsIt)
{
    Project p;
    p.rows[0].enabled = 1;
    p.rows[0].content = "Hi";
    p.rows[0].effect = 5;
    writeAll(path("p.zt4"), saveProject(p, LogoSettings()));
    ASSERT_TRUE(start(QByteArray(), {path("p.zt4")}));
    QComboBox* effect = tableRow(0).effect;
    // The value from the file is shown although the user cannot pick it, so merely opening the
    // project does not change it.
    EXPECT_EQ(effect->currentIndex(), 5);
    EXPECT_EQ(effect->currentText(), "Reserved");
    auto* view = qobject_cast<QListView*>(effect->view());
    ASSERT_NE(view, nullptr);
    // Hidden from the opened list and disabled in the model as well. Hiding does not affect the
    // arrow keys on a closed box; it is the missing enabled flag that makes them skip the entry.
    EXPECT_TRUE(view->isRowHidden(5));
    EXPECT_FALSE(effect->model()->flags(effect->model()->index(5, 0)) & Qt::ItemIsEnabled);
    ASSERT_TRUE(doc()->save(path("again.zt4"), nullptr));
    Project saved;
    LogoSettings logo;
    // Read back from the saved file, so the 5 has gone through the form and out again and was not
    // replaced by a neighbour.
    ASSERT_TRUE(loadProject(readAll(path("again.zt4")), saved, logo));
    EXPECT_EQ(saved.rows[0].effect, 5);
    // From the effect before it, the keys go past it.
    effect->setCurrentIndex(4);
    effect->setFocus();
    QTest::keyClick(effect, Qt::Key_Down);
    EXPECT_EQ(effect->currentIndex(), 6);
}

TEST_F(FormTest, ANamedListsCurrentItemIsSelectedInItsListBeforeItOpens)
{
    ASSERT_TRUE(start());
    for (QComboBox* list : {tableRow(0).speed, tableRow(0).contentType}) {
        const std::string id = list->objectName().toStdString();
        list->setCurrentIndex(1);
        // A screen reader finds the items as the list's one child, the current one selected.
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(list);
        // The null check comes first, since queryAccessibleInterface() may return no interface.
        ASSERT_TRUE(box && box->childCount() == 1) << id;
        ASSERT_TRUE(box->child(0)) << id;
        // Looks at the list's own selection model, which a screen reader goes by; the box's
        // current index alone would not tell it which item is selected.
        EXPECT_TRUE(list->view()->selectionModel()->isSelected(list->model()->index(1, 0))) << id;
        // Later changes follow in the list.
        list->setCurrentIndex(0);
        EXPECT_TRUE(list->view()->selectionModel()->isSelected(list->model()->index(0, 0))) << id;
        // Confirms that the selection was kept up with the list still closed, and not set by
        // opening it.
        EXPECT_FALSE(list->view()->isVisible()) << "never opened";
    }
}

}  // namespace
