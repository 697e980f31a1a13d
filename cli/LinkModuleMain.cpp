// lucebox-cli-link.so: the command line's commands that talk to ports and signs without drawing
// (ports, timesync). It makes its own application and reads the arguments again from the start.
#include "app/QuietMessages.h"
#include "app/SettingsPath.h"
#include "cli/CliSupport.h"
#include "cli/LinkCommands.h"

#include <QCoreApplication>

extern "C" __attribute__((visibility("default"))) int LuceboxCliLink(int argc, char** argv)
{
    InstallQuietQtMessages();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString error;
    if (!TakeSettingsOption(args, &error)) {
        PrintError(error);
        return kExitUsage;
    }
    const QString command = args.value(0);
    args = args.mid(1);
    if (command == QLatin1String("ports")) return RunPorts(args);
    if (command == QLatin1String("timesync")) return RunTimeSync(args);
    PrintError(QStringLiteral("unknown command %1").arg(command));
    return kExitUsage;
}
