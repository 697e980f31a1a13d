// lucebox-cli-link.so: the command line's commands that talk to ports and signs without drawing
// (ports, timesync). It makes its own application and reads the arguments again from the start.
#include "cli/CliSupport.h"
#include "cli/LinkCommands.h"
#include "core/base/QuietMessages.h"

#include <QCoreApplication>

extern "C" __attribute__((visibility("default"))) int LuceboxCliLink(int argc, char** argv)
{
    installQuietQtMessages();
    QCoreApplication app(argc, argv);
    return runNamedCommand(app.arguments().mid(1), {{"ports", runPorts}, {"timesync", runTimeSync}});
}
