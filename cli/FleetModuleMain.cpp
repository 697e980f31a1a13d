// lucebox-cli-fleet.so: the command line's view of the signs behind an MQTT broker (fleet) and
// the texts it publishes for them (text). It
// makes its own application and reads the arguments again from the start; the commands that need
// no broker do not load the MQTT library.
#include "cli/CliSupport.h"
#include "cli/FleetView.h"
#include "cli/TextCommand.h"
#include "core/base/QuietMessages.h"

#include <QCoreApplication>

extern "C" __attribute__((visibility("default"))) int LuceboxCliFleet(int argc, char** argv)
{
    installQuietQtMessages();
    QCoreApplication app(argc, argv);
    return runNamedCommand(app.arguments().mid(1), {{"fleet", runFleet}, {"text", runText}});
}
