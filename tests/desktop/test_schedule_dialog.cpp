// File > Schedule...: the schedule as a table, checked as the command line checks it, and the
// sign drawn as it shows at a chosen moment.
#include "core/project/ProjectFile.h"
#include "desktop/CommandIds.h"
#include "desktop/ScheduleDialog.h"
#include "tests/desktop/UiFixture.h"

#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QTableWidget>

namespace {

class ScheduleDialogTest : public UiTest {
protected:
    void writeProject(const char* name, const QStringList& rows) { writeTextProject(path(name), rows); }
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
    writeAll(path("schedule.json"), R"({"zone": "Europe/Berlin", "entries": [
        {"name": "day", "project": "day.zt4", "from": "08:00", "to": "18:00"},
        {"name": "evening", "project": "evening.zt4", "default": true}]})");

    // The command is in the File menu, named from the catalogue.
    QAction* command = nullptr;
    for (QAction* a : frame()->menuBar()->actions().first()->menu()->actions())
        if (a->property("commandId").toInt() == kFileSchedule) command = a;
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->text().startsWith("Sche&dule")) << command->text().toStdString();

    ScheduleDialog dialog("English", m_dir.path(), Configuration::read(), frame());
    ASSERT_TRUE(dialog.load(path("schedule.json")));
    EXPECT_EQ(dialog.table()->rowCount(), 2);
    EXPECT_EQ(listed(dialog.faults()), "No fault: every time of the week has what it shows.");

    dialog.moment()->setDateTime(QDateTime(QDate(2026, 12, 15), QTime(19, 0)));
    EXPECT_EQ(dialog.previewCaption()->text(), "evening");
    const QPixmap evening = dialog.preview()->pixmap();
    ASSERT_FALSE(evening.isNull());
    dialog.moment()->setDateTime(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    EXPECT_EQ(dialog.previewCaption()->text(), "day");
    EXPECT_LT(dialog.preview()->pixmap().width(), evening.width());  // one row, not two

    // Without the default the night has nothing to show, and the check says so.
    dialog.table()->removeRow(1);
    dialog.check();
    EXPECT_TRUE(listed(dialog.faults()).contains("Nothing holds from")) << listed(dialog.faults()).toStdString();

    // What is saved is the table, as a schedule file.
    ASSERT_TRUE(dialog.save(path("saved.json")));
    const QJsonObject saved = QJsonDocument::fromJson(readAll(path("saved.json"))).object();
    EXPECT_EQ(saved.value("zone").toString(), "Europe/Berlin");
    ASSERT_EQ(saved.value("entries").toArray().size(), 1);
    EXPECT_EQ(saved.value("entries").toArray()[0].toObject().value("from").toString(), "08:00");
}

}  // namespace
