// lucebox-cli-publish.so: the command line's commands that draw and publish for the signs behind an
// MQTT broker (publish, schedule publish). Apart from the drawing module, so that the commands
// that only draw or talk to ports do not load the MQTT and TLS libraries.
#include "cli/CliSupport.h"
#include "cli/FleetCommands.h"
#include "cli/SchedulePublish.h"
#include "core/base/QuietMessages.h"
#include "core/render/FittingStore.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace {

int runSchedule(const QStringList& args)
{
    return runSchedulePublish(args.mid(1));  // the words after "publish"
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int LuceboxCliPublish(int argc, char** argv)
{
    installQuietQtMessages();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    enableFittingStore(QStringLiteral("cli"));
    const int status = runNamedCommand(app.arguments().mid(1), {{"publish", runPublish}, {"schedule", runSchedule}});
    // As the drawing module: the broker has taken the messages; taking the font database down is
    // work nobody waits for.
    saveFittingStore();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
