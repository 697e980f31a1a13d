/*
 * Tests the runner of start-up steps, which goes through a list in order and tracks what holds so
 * far. Each step states the bits it needs and the bits it gives; a step whose needs do not hold
 * stops the run with a reason, and a step that returns something other than 0 stops it with that
 * status. The steps used here write their names to a list, so a test sees how far the run came.
 */
#include "desktop/StartUp.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <latch>
#include <thread>

namespace {

// A step that records its name and goes on.
StartStep step(const char* name, unsigned needs, unsigned gives, QStringList& ran)
{
    // The returned 0 lets the run go on. The list is captured by reference, so it must outlive the
    // step.
    return {name, needs, gives, [name, &ran] {
                ran << QLatin1String(name);
                return 0;
            }};
}

TEST(StartUpTest, AStepWhoseNeedAnEarlierStepGivesRunsOnlyAfterIt)
{
    struct Case {
        const char* order;
        std::vector<const char*> names;
        int status;
        QStringList ran;
        const char* said;
    };
    const Case cases[] = {
        {"in order", {"application", "bridge", "window"}, 0, {"application", "bridge", "window"}, ""},
        {"the window before the bridge",
         {"application", "window", "bridge"},
         StartUp::kOrderBroken,
         {"application"},
         "the start-up step \"window\" needs the accessibility bridge connected, which does not hold"},
        {"the bridge before the application",
         {"bridge", "application", "window"},
         StartUp::kOrderBroken,
         {},
         "the start-up step \"bridge\" needs the application object, which does not hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        QStringList ran;
        std::vector<StartStep> steps;
        for (const char* name : c.names) {
            // A name has the same needs and gives in each case, so only the order differs. With
            // the window second, the application holds but the bridge does not: one step has run,
            // and the reason names just the missing need.
            const QString n = QLatin1String(name);
            if (n == "application") steps.push_back(step(name, 0, StartStep::Application, ran));
            if (n == "bridge") steps.push_back(step(name, StartStep::Application, StartStep::BridgeConnected, ran));
            if (n == "window") steps.push_back(step(name, StartStep::Application | StartStep::BridgeConnected, 0, ran));
        }
        QString why;
        EXPECT_EQ(StartUp().run(steps, &why), c.status);
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(why, QLatin1String(c.said));
    }
}

TEST(StartUpTest, AStepThatNeedsOneThreadRefusesToRunBesideAnother)
{
    // The heap on huge pages is placed before any other thread: a thread started before it stops
    // the start. The thread waits for the check, so it is surely running when the check is made.
    std::latch checked(1);
    std::jthread early([&checked] { checked.wait(); });
    QStringList ran;
    QString why;
    const int status = StartUp().run({step("heap on huge pages", StartStep::OneThread, 0, ran)}, &why);
    // Released before the expectations: the jthread joins when it is destroyed and would otherwise
    // wait on the latch for good.
    checked.count_down();
    EXPECT_EQ(status, StartUp::kOrderBroken);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_TRUE(why.startsWith("the start-up step \"heap on huge pages\" needs the process to run one thread"))
        << why.toStdString();
}

TEST(StartUpTest, AStepThatEndsTheStartStopsItWithItsStatus)
{
    QStringList ran;
    // The middle step returns 2, so the window does not run and 2 is the result of the run.
    const std::vector<StartStep> steps = {
        step("application", 0, StartStep::Application, ran),
        {"command line", StartStep::Application, StartStep::SettingsChosen, [] { return 2; }},
        step("window", StartStep::SettingsChosen, 0, ran),
    };
    EXPECT_EQ(StartUp().run(steps), 2);
    EXPECT_EQ(ran, QStringList{"application"});
}

}  // namespace
