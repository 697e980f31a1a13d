// File > Schedule...: the schedule as a table, checked as the command line checks it, and the
// sign drawn as it shows at a chosen moment.
#include "core/fleet/MqttClient.h"
#include "core/fleet/SchedulePayload.h"
#include "core/project/ProjectFile.h"
#include "core/project/ProjectRecord.h"
#include "desktop/CommandIds.h"
#include "desktop/ScheduleDialog.h"
#include "tests/agent/FleetFixture.h"
#include "tests/desktop/UiFixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QTableWidget>
#include <QTest>

namespace {

// Both helpers keep the tests short: a project is written from its rows alone, and the dialog's
// list of faults is read back as a single text.
class ScheduleDialogTest : public UiTest {
protected:
    void writeProject(const char* name, const QStringList& rows) { writeTextProject(path(name), rows); }
    // Rows are joined by line feeds, so a list of one row equals that row's text and a second
    // fault makes an exact comparison fail. An empty list gives an empty text.
    static QString listed(const QListWidget* list)
    {
        QStringList lines;
        for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
        return lines.join(u'\n');
    }
};

TEST_F(ScheduleDialogTest, TheTableIsCheckedAndTheSignShownAtAMoment)
{
    ASSERT_TRUE(start());
    writeProject("day.zt4", {"Day"});
    writeProject("evening.zt4", {"Evening", "Come again"});
    // The first entry has hours but no days, so it holds from 08:00 to 18:00 daily; the default
    // takes the remaining hours. Between them no time is left over, which is why the first check
    // finds no fault.
    writeAll(path("schedule.json"), R"({"zone": "Europe/Berlin", "entries": [
        {"name": "day", "project": "day.zt4", "from": "08:00", "to": "18:00"},
        {"name": "evening", "project": "evening.zt4", "default": true}]})");

    // The command is in the File menu, named from the catalogue.
    QAction* command = nullptr;
    // The command is looked up by its id, not by its text, so a changed caption fails the text
    // expectation below and not the lookup.
    for (QAction* a : frame()->menuBar()->actions().first()->menu()->actions())
        if (a->property("commandId").toInt() == kFileSchedule) command = a;
    // An assertion and not an expectation, because the next line reads through the pointer.
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->text().startsWith("Sche&dule")) << command->text().toStdString();

    ScheduleDialog dialog("English", m_dir.path(), Configuration::read(), frame());
    ASSERT_TRUE(dialog.load(path("schedule.json")));
    EXPECT_EQ(dialog.table()->rowCount(), 2);
    EXPECT_EQ(listed(dialog.faults()), "No fault: every time of the week has what it shows.");

    // 19:00 lies outside 08:00 to 18:00, so the default holds. Setting the moment is enough to
    // redraw the preview; the test does not call showAt here.
    dialog.moment()->setDateTime(QDateTime(QDate(2026, 12, 15), QTime(19, 0)));
    EXPECT_EQ(dialog.previewCaption()->text(), "evening");
    // The picture is held by value, since the label is given another one when the moment changes
    // and the two widths are compared afterwards.
    const QPixmap evening = dialog.preview()->pixmap();
    ASSERT_FALSE(evening.isNull());
    dialog.moment()->setDateTime(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    EXPECT_EQ(dialog.previewCaption()->text(), "day");
    EXPECT_LT(dialog.preview()->pixmap().width(), evening.width());  // one row, not two

    // Without the default the night has nothing to show, and the check says so.
    dialog.table()->removeRow(1);
    // The row is taken out through the table widget itself, so the test asks for the check
    // explicitly before it reads the faults again.
    dialog.check();
    EXPECT_TRUE(listed(dialog.faults()).contains("Nothing holds from")) << listed(dialog.faults()).toStdString();

    // What is saved is the table, as a schedule file.
    ASSERT_TRUE(dialog.save(path("saved.json")));
    // The file is read with Qt's parser and not with the dialog's own load, so an error shared by
    // saving and loading could not hide itself.
    const QJsonObject saved = QJsonDocument::fromJson(readAll(path("saved.json"))).object();
    EXPECT_EQ(saved.value("zone").toString(), "Europe/Berlin");
    // The removed default must be gone from the file too: the table had two rows, one was removed,
    // and the remaining one keeps its start at 08:00.
    ASSERT_EQ(saved.value("entries").toArray().size(), 1);
    EXPECT_EQ(saved.value("entries").toArray()[0].toObject().value("from").toString(), "08:00");
}

TEST_F(ScheduleDialogTest, AnEntryWhoseProjectShowsTheLogoIsDrawnWithIt)
{
    ASSERT_TRUE(start());
    Project p;
    p.rows[0].enabled = 1;
    p.rows[0].content = "Open";
    p.rows[0].overlay = 14;  // the logo, right
    LogoSettings logo;
    logo.content = "LB";  // a text logo in the default face
    // The logo settings are handed over beside the project, so the file holds both the row that
    // refers to the logo and the logo's own content.
    writeAll(path("logo.zt4"), saveProject(p, logo));
    writeAll(path("schedule.json"), R"({"entries": [{"name": "always", "project": "logo.zt4", "default": true}]})");
    ScheduleDialog dialog("English", m_dir.path(), Configuration::read(), frame());
    ASSERT_TRUE(dialog.load(path("schedule.json")));
    // The default is the one entry, so it holds at whatever moment the dialog opens with, and no
    // moment has to be set before drawing.
    dialog.showAt();
    EXPECT_EQ(dialog.previewCaption()->text(), "always");
    EXPECT_FALSE(dialog.preview()->pixmap().isNull());
}

TEST_F(ScheduleDialogTest, DaysAreTogglesInTheLanguageAndTheProjectIsChosen)
{
    ASSERT_TRUE(start());
    writeProject("day.zt4", {"Day"});
    writeAll(
        path("schedule.json"),
        R"({"entries": [{"name": "week", "project": "day.zt4", "days": ["mon", "tue"], "from": "08:00", "to": "18:00"},
                             {"name": "rest", "project": "day.zt4", "default": true}]})");
    // Each language gets a dialog of its own on the same file. The edits below are not saved, so
    // the second pass again starts from Monday and Tuesday.
    for (const char* language : {"English", "简体中文"}) {
        SCOPED_TRACE(language);
        ScheduleDialog dialog(QString::fromUtf8(language), m_dir.path(), Configuration::read(), frame());
        ASSERT_TRUE(dialog.load(path("schedule.json")));
        const QList<QAbstractButton*> days = dialog.dayToggles(0);
        ASSERT_EQ(days.size(), 7);
        const QLocale locale(QString::fromUtf8(language) == "English" ? "en_GB" : "zh_CN");
        // QLocale counts the days from 1 for Monday and the toggles count from 0, so toggle 0 is
        // compared with day 1. The name expected is the long one, in the dialog's language.
        EXPECT_EQ(days[0]->accessibleName(), locale.dayName(1, QLocale::LongFormat));
        EXPECT_TRUE(days[0]->isChecked());
        EXPECT_TRUE(days[1]->isChecked());
        EXPECT_FALSE(days[2]->isChecked());
        // The second entry has no "days" in the file; the dialog shows that as seven checked
        // toggles.
        for (QAbstractButton* d : dialog.dayToggles(1)) EXPECT_TRUE(d->isChecked()) << "every day";
        days[4]->click();  // Friday too
        days[0]->click();  // not Monday
        QJsonObject first = QJsonDocument::fromJson(dialog.toJson()).object()["entries"].toArray()[0].toObject();
        // From Monday and Tuesday, switching Friday (index 4) on and Monday (index 0) off leaves
        // Tuesday and Friday, written in the order of the week.
        EXPECT_EQ(first["days"].toArray(), QJsonArray({"tue", "fri"}));
        // Seven checked days are written as no "days" key, just as the entry was read, so loading
        // and writing do not add a restriction.
        EXPECT_FALSE(
            QJsonDocument::fromJson(dialog.toJson()).object()["entries"].toArray()[1].toObject().contains("days"));
        // No day at all is said by the check, not taken for every day.
        for (QAbstractButton* d : days)
            if (d->isChecked()) d->click();
        // Tuesday and Friday were the two still checked, and the loop above clicks only checked
        // toggles, so row 0 now has none.
        dialog.check();
        EXPECT_FALSE(listed(dialog.faults()).contains("No fault")) << listed(dialog.faults()).toStdString();

        // The project comes from a chooser, relative to the schedule's folder.
        writeProject("night.zt4", {"Night"});
        // The function answers in place of a file chooser. It returns a full path, while the JSON
        // must hold just "night.zt4".
        dialog.chooseProject = [this] { return path("night.zt4"); };
        ASSERT_NE(dialog.projectButton(1), nullptr);
        dialog.projectButton(1)->click();
        first = QJsonDocument::fromJson(dialog.toJson()).object()["entries"].toArray()[1].toObject();
        EXPECT_EQ(first["project"].toString(), "night.zt4");
        // The edits of this pass are unsaved, so a question about them is answered here with
        // Discard and not by a message box that waits for a user.
        dialog.askToSave = [] { return QMessageBox::Discard; };
    }
}

TEST_F(ScheduleDialogTest, EnterAddsNothingAndClosingWithChangesAsks)
{
    ASSERT_TRUE(start());
    writeProject("day.zt4", {"Day"});
    writeAll(path("schedule.json"), R"({"entries": [{"name": "always", "project": "day.zt4", "default": true}]})");
    ScheduleDialog dialog("English", m_dir.path(), Configuration::read(), frame());
    ASSERT_TRUE(dialog.load(path("schedule.json")));
    dialog.show();
    // Qt gives the keyboard focus only within the active window, so the dialog is activated before
    // the field takes the focus.
    QApplication::setActiveWindow(&dialog);
    dialog.moment()->setFocus();
    // A QDialog turns a Return that its focused field leaves unhandled into a click on its default
    // button. That would show below as an added row or a closed dialog.
    for (int i = 0; i < 3; ++i) QTest::keyClick(dialog.moment(), Qt::Key_Return);
    EXPECT_EQ(dialog.table()->rowCount(), 1) << "Enter in the moment adds no entry";
    EXPECT_TRUE(dialog.isVisible());

    // Unchanged: Escape closes at once.
    int asked = 0;
    // The answer is Cancel on purpose: if the unchanged dialog did ask, it would stay open, and
    // both the count and the visibility would give it away.
    dialog.askToSave = [&] {
        ++asked;
        return QMessageBox::Cancel;
    };
    dialog.reject();
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(dialog.isVisible());

    // Changed: it asks; Cancel keeps the dialog and the edits, Discard closes.
    dialog.show();
    // The same dialog is shown again, and the text is changed through the table's item, which must
    // count as a change of the schedule.
    dialog.table()->item(0, 0)->setText("renamed");
    // A real key press this time, so the way from Escape to the question is tested as well as
    // reject itself.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.table()->item(0, 0)->text(), "renamed");
    // The count goes on from 1, so 2 below means exactly one more question.
    dialog.askToSave = [&] {
        ++asked;
        return QMessageBox::Discard;
    };
    dialog.reject();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ScheduleDialogTest, EveryColumnIsInSightAtTheSizeItOpensAt)
{
    ASSERT_TRUE(start());
    writeProject("day.zt4", {"Day"});
    writeAll(path("schedule.json"), R"({"entries": [{"name": "always", "project": "day.zt4", "default": true}]})");
    ScheduleDialog dialog("English", m_dir.path(), Configuration::read(), frame());
    ASSERT_TRUE(dialog.load(path("schedule.json")));
    dialog.show();
    // Gives the event loop time to show the window and lay it out; before that the widths compared
    // below are not settled.
    QTest::qWait(50);
    // The header's length is the sum of its column widths and the viewport is the part in view, so
    // a longer header would need scrolling sideways.
    EXPECT_LE(dialog.table()->horizontalHeader()->length(), dialog.table()->viewport()->width());
}

TEST_F(ScheduleDialogTest, TheScheduleIsPublishedForASignWithItsImages)
{
    ASSERT_TRUE(start());
    writeProject("day.zt4", {"Day"});
    writeAll(path("schedule.json"), R"({"entries": [{"name": "always", "project": "day.zt4", "default": true}]})");
    Broker broker(m_dir.path());
    ASSERT_TRUE(broker.ok());
    // What the broker keeps for the sign, as an agent would hear it.
    MqttClient::Options o;
    o.broker.host = "127.0.0.1";
    o.broker.port = broker.port();
    MqttClient listener(o);
    QByteArray kept;
    QObject::connect(&listener, &MqttClient::messageReceived,
                     [&](const QString&, const QByteArray& payload, bool) { kept = payload; });
    // The target "shop/window" becomes the middle of the topic. The listener subscribes before the
    // dialog publishes, so it can hear the schedule as it is sent.
    listener.subscribe("lucebox/shop/window/schedule/set");
    UserMessage why;
    ASSERT_TRUE(listener.start(&why));

    ScheduleDialog dialog("English", m_dir.path(), Configuration::read(), frame());
    ASSERT_TRUE(dialog.load(path("schedule.json")));
    // The target is well formed here, so the missing broker is the one thing to complain of; the
    // next call has a broker and a bad target.
    dialog.publish("shop/window");
    EXPECT_EQ(listed(dialog.faults()), "No broker is set: choose File > Broker... first.");
    dialog.setBroker(broker.url(), QString(), QString());
    dialog.publish("not a target");
    EXPECT_EQ(listed(dialog.faults()), "Select the signs to publish to, or name a group.");
    dialog.publish("shop/window");
    // Publishing finishes later, on the event loop, so the result is waited for. The list of
    // faults also carries the message of success.
    ASSERT_TRUE(eventually([&] { return listed(dialog.faults()).startsWith("The schedule is published"); }, 10000))
        << listed(dialog.faults()).toStdString();
    // The listener is a client of its own, so the dialog may report success before the message
    // reaches it; hence a second wait.
    ASSERT_TRUE(eventually([&] { return !kept.isEmpty(); }, 10000));
    SchedulePayload payload;
    ASSERT_TRUE(decodeSchedulePayload(kept, payload, &why)) << english(why).toStdString();
    ASSERT_EQ(payload.schedule.entries.size(), 1);
    EXPECT_EQ(payload.schedule.entries[0].name, "always");
    listener.stop();
}

}  // namespace
