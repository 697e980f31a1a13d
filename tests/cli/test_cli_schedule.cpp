// lucebox-cli schedule: check, show and render at a moment, and run against a simulated sign
// with the run's clock started just before a change (the sign gets the evening project at the
// minute), a sign that is away at first (it gets what holds when it is back), and Ctrl+C.
#include "core/link/DisplayRegistry.h"
#include "core/project/ProjectFile.h"
#include "tests/CliRunner.h"
#include "tests/TestSupport.h"
#include "tests/simulator/SimulatorProcess.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <csignal>

namespace {

// The two projects differ in their number of rows, one for the day and two for the evening, so a
// row count is enough to tell which one the sign holds.
class ScheduleCliTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        useOwnRuntimeFolder();
        settings = useSettings("[CONFIGURATION]\nBAUDRATE=115200\nTIMEOUT=300\nRETRY_TIMES=3\n");
        writeProject("day.zt4", {"Day"});
        writeProject("evening.zt4", {"Evening", "Come again"});
        // The evening entry is the default: it holds whenever the day entry, from 08:00 to 18:00,
        // does not.
        writeAll(path("schedule.json"), R"({"zone": "Europe/Berlin", "entries": [
            {"name": "day", "project": "day.zt4", "from": "08:00", "to": "18:00"},
            {"name": "evening", "project": "evening.zt4", "default": true}]})");
    }
    void writeProject(const char* name, const QStringList& rows) { writeTextProject(path(name), rows); }
    // How many rows the sign holds, from its dump (-1 before any download).
    int rowsShown()
    {
        // A dump that is caught half written does not parse and gives an empty object, which
        // counts as no download yet; the caller simply looks again.
        const QJsonObject dump = QJsonDocument::fromJson(readAll(path("dump.json"))).object();
        if (dump.value("downloads").toInt() == 0) return -1;
        int rows = 0;
        // Rows of length 0 are empty and are not counted.
        for (const QJsonValue v : dump.value("rowLengths").toArray()) rows += v.toInt() > 0;
        return rows;
    }
    // Looks every 100 ms and returns as soon as the count fits, so a long limit costs time only
    // when the test fails.
    bool waitForRows(int rows, int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            if (rowsShown() == rows) return true;
            QThread::msleep(100);
        }
        return false;
    }
    QString settings;
};

TEST_F(ScheduleCliTest, ShowAndRenderAtAMoment)
{
    // The moment has no offset and is read in the schedule's zone. 17:00 lies in the day entry, so
    // the next change is its end at 18:00, printed with Berlin's winter offset of +01:00.
    const CliResult show = runCli(
        {"--settings", settings, "schedule", "show", path("schedule.json"), "--at", "2026-12-15T17:00", "--json"});
    ASSERT_EQ(show.exitCode, 0) << show.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(show.out).object();
    EXPECT_EQ(o.value("entry").toString(), "day");
    EXPECT_EQ(o.value("next").toArray().at(0).toObject().value("at").toString(), "2026-12-15T18:00:00+01:00");
    EXPECT_EQ(o.value("next").toArray().at(0).toObject().value("entry").toString(), "evening");

    // 19:00 is past the day entry, so the default is painted: one picture of the sign and one for
    // each of its two rows.
    const CliResult render = runCli({"--settings", settings, "schedule", "render", path("schedule.json"), "--at",
                                     "2026-12-15T19:00", "--out", path("at-seven")});
    ASSERT_EQ(render.exitCode, 0) << render.err.toStdString();
    EXPECT_TRUE(QFile::exists(path("at-seven/sign.png")));
    EXPECT_TRUE(QFile::exists(path("at-seven/row-2.png")));  // the evening's second row
    EXPECT_FALSE(QFile::exists(path("at-seven/row-3.png")));

    const CliResult check = runCli({"--settings", settings, "schedule", "check", path("schedule.json")});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    // The schedule itself stays as it was; with the file of one entry gone, the same check must
    // now fail and name that entry.
    QFile::remove(path("evening.zt4"));
    const CliResult missing = runCli({"--settings", settings, "schedule", "check", path("schedule.json")});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_TRUE(missing.out.contains("evening: " + QFile::encodeName(path("evening.zt4")) + " does not exist"))
        << missing.out.toStdString();
}

// A schedule without a zone of its own runs on the system's, as TZ sets it; an image entry may be
// a code.bin or an image as publish sends it.
TEST_F(ScheduleCliTest, WithoutAZoneTheSystemsDaylightSavingHolds)
{
    // Writes code.bin beside the schedule, for the image entry below.
    ASSERT_EQ(runCli({"--settings", settings, "export", path("day.zt4"), "--out", m_dir.path()}).exitCode, 0);
    // New York has no 02:30 on this date: the clock goes from 02:00 to 03:00 at 07:00 UTC. The
    // entry therefore begins at 07:00 UTC, and its end at 04:00 summer time is 08:00 UTC. The
    // cases below stand one second before the start, at the start and at the end, which no longer
    // belongs to the entry.
    writeAll(path("local.json"), R"({"entries": [
        {"name": "spring", "image": "code.bin", "dates": ["2026-03-08"], "from": "02:30", "to": "04:00"},
        {"name": "rest", "project": "evening.zt4", "default": true}]})");
    const QByteArray oldZone = qgetenv("TZ");
    // Set in the test's own environment, from which the commands run below take it.
    qputenv("TZ", "America/New_York");
    const struct {
        const char* at;
        const char* entry;
    } cases[] = {
        {"2026-03-08T06:59:59Z", "rest"}, {"2026-03-08T07:00:00Z", "spring"}, {"2026-03-08T08:00:00Z", "rest"}};
    for (const auto& c : cases) {
        const CliResult r =
            runCli({"--settings", settings, "schedule", "show", path("local.json"), "--at", c.at, "--json"});
        EXPECT_EQ(QJsonDocument::fromJson(r.out).object().value("entry").toString(), c.entry)
            << c.at << r.err.toStdString();
    }
    const CliResult check = runCli({"--settings", settings, "schedule", "check", path("local.json")});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    // A null value means TZ was not set at all, which differs from set but empty. The checks above
    // are EXPECT, so a failed one still gets here and later tests keep their zone.
    if (oldZone.isNull()) qunsetenv("TZ");
    else qputenv("TZ", oldZone);
}

TEST_F(ScheduleCliTest, TheRunChangesTheSignAtTheMinuteAndEndsOnCtrlC)
{
    SimulatorProcess sign({"--dump", path("dump.json")});
    ASSERT_TRUE(sign.ok());
    QProcess run;
    run.start(cliProgram(), {"--settings", settings, "schedule", "run", path("schedule.json"), "--port", sign.device(),
                             "--now", "2026-12-15T17:59:50", "--json"});
    ASSERT_TRUE(run.waitForStarted());
    EXPECT_TRUE(waitForRows(1, 10000)) << rowsShown();  // the day's project
    EXPECT_TRUE(waitForRows(2, 25000)) << rowsShown();  // the evening's, from 18:00 on
    ::kill(pid_t(run.processId()), SIGINT);
    ASSERT_TRUE(run.waitForFinished(10000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    const QByteArray events = run.readAllStandardOutput();
    EXPECT_TRUE(events.contains("\"event\":\"change\"")) << events.toStdString();
    EXPECT_TRUE(events.contains("\"entry\":\"evening\"")) << events.toStdString();
    EXPECT_TRUE(events.contains("\"time\":\"2026-12-15T18:00:")) << events.toStdString();
}

TEST_F(ScheduleCliTest, ASignThatIsAwayGetsWhatHoldsWhenItIsBack)
{
    // The run starts while the sign's simulator is not running: its registered name leads nowhere.
    QProcess run;
    const QString port = simulatedDisplaysFolder() + "/Shop window";
    run.start(cliProgram(), {"--settings", settings, "schedule", "run", path("schedule.json"), "--port", port, "--now",
                             "2026-12-15T12:00"});
    ASSERT_TRUE(run.waitForStarted());
    // The sign comes once the run has found it away and said it tries again (a slow machine, or
    // the run under an emulator, takes a while to get there).
    QByteArray said;
    for (int i = 0; i < 100 && !said.contains("tried again"); ++i) {
        run.waitForReadyRead(200);
        said += run.readAllStandardError();
    }
    EXPECT_TRUE(said.contains("tried again")) << said.toStdString();
    SimulatorProcess sign({"--display-name", "Shop window", "--dump", path("dump.json")});
    ASSERT_TRUE(sign.ok());
    EXPECT_EQ(sign.registeredLink(), port);
    EXPECT_TRUE(waitForRows(1, 20000)) << rowsShown();
    ::kill(pid_t(run.processId()), SIGINT);
    ASSERT_TRUE(run.waitForFinished(10000));
    said += run.readAllStandardError();
    EXPECT_TRUE(said.contains("Shop window shows day")) << said.toStdString();
}

TEST_F(ScheduleCliTest, UnderTheChineseSettingsTheCheckSpeaksChinese)
{
    // The shipped settings with the interface language set to its second, 简体中文.
    QByteArray shipped = readAll(LUCEBOX_SOURCE_DIR "/res/Settings.ini");
    shipped.replace("LANGUAGE_INDEX=0", "LANGUAGE_INDEX=1");
    writeAll(path("zh.ini"), shipped);
    writeAll(path("gap.json"), R"({"zone": "Europe/Berlin", "entries": [
        {"name": "day", "project": "day.zt4", "from": "08:00", "to": "18:00"},
        {"name": "late", "project": "day.zt4", "days": ["mon", "someday"]}]})");
    const CliResult parsed = runCli({"--settings", path("zh.ini"), "schedule", "check", path("gap.json")});
    EXPECT_EQ(parsed.exitCode, 3);
    EXPECT_TRUE(parsed.err.contains(QString::fromUtf8("late：“someday”不是星期几").toUtf8()))
        << parsed.err.toStdString();
    writeAll(path("gap.json"), R"({"zone": "Europe/Berlin", "entries": [
        {"name": "day", "project": "day.zt4", "from": "08:00", "to": "18:00"}]})");
    const CliResult checked =
        runCli({"--settings", path("zh.ini"), "schedule", "check", path("gap.json"), "--at", "2026-12-14T09:00"});
    EXPECT_EQ(checked.exitCode, 3);
    // The gap, its times with the days named as the language names them.
    EXPECT_TRUE(checked.out.contains(QString::fromUtf8("没有条目生效").toUtf8())) << checked.out.toStdString();
    EXPECT_TRUE(checked.out.contains(QString::fromUtf8("从 周一 2026-12-14 18:00").toUtf8()))
        << checked.out.toStdString();
    EXPECT_FALSE(checked.out.contains("Nothing holds")) << checked.out.toStdString();
}

}  // namespace
