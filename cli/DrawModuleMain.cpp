// lucebox-cli-draw.so: the command line's commands that draw (export, render, download, send).
// It makes its own windowless GUI application and reads the arguments again from the start.
#include "app/QuietMessages.h"
#include "app/SettingsPath.h"
#include "cli/CliSupport.h"
#include "cli/ContentCommands.h"
#include "cli/TransferCommands.h"

#include <QGuiApplication>

extern "C" __attribute__((visibility("default"))) int LuceboxCliDraw(int argc, char** argv)
{
    InstallQuietQtMessages();
    // Fonts and pictures work without a display: the command line never shows a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString error;
    if (!TakeSettingsOption(args, &error)) {
        PrintError(error);
        return kExitUsage;
    }
    const QString command = args.value(0);
    args = args.mid(1);
    if (command == QLatin1String("export")) return RunExport(args);
    if (command == QLatin1String("render")) return RunRender(args);
    if (command == QLatin1String("download")) return RunDownload(args);
    if (command == QLatin1String("send")) return RunSend(args);
    PrintError(QStringLiteral("unknown command %1").arg(command));
    return kExitUsage;
}
