// lucebox-cli: the command line front end on the core library.
#include "app/QuietMessages.h"
#include "app/SettingsPath.h"
#include "cli/CliSupport.h"
#include "cli/ContentCommands.h"
#include "cli/ProjectCommands.h"
#include "cli/TransferCommands.h"

#include <QGuiApplication>

#include <cstdio>

namespace {

const char kUsage[] = "usage: lucebox-cli [--settings FILE] COMMAND ...\n"
                      "\n"
                      "  info   PROJECT.zt4                     print the project as JSON\n"
                      "  import PROJECT.json --out PROJECT.zt4  write a project from JSON\n"
                      "  export PROJECT.zt4 --out FOLDER        write FOLDER/code.bin\n"
                      "  render PROJECT.zt4 --out FILE.png [--row N]\n"
                      "                                         the message data as the sign holds it, as dots\n"
                      "  download PROJECT.zt4 --port DEVICE [--trace]   send everything; the sign must answer\n"
                      "  send     PROJECT.zt4 --port DEVICE [--trace]   send everything without waiting for answers\n"
                      "  timesync --port DEVICE [--trace]               set the sign's clock\n"
                      "  ports                                  list the serial ports (* the remembered one)\n"
                      "\n"
                      "--port overrides SERIAL_PORT of the settings file; --trace prints every frame and reply.\n"
                      "Ctrl+C stops a transfer.\n"
                      "\n"
                      "Exit status: 0 success, 1 the link failed, 2 usage error, 3 input refused,\n"
                      "4 no port or the port cannot be opened, 130 stopped by Ctrl+C.\n";

struct Command {
    const char* name;
    int (*run)(const QStringList&);
};

const Command kCommands[] = {
    {"info", RunInfo},         {"import", RunImport}, {"export", RunExport},     {"render", RunRender},
    {"download", RunDownload}, {"send", RunSend},     {"timesync", RunTimeSync}, {"ports", RunPorts},
};

}  // namespace

int main(int argc, char** argv)
{
    InstallQuietQtMessages();
    // The command line never shows a window: fonts and images work without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QStringList args = app.arguments().mid(1);
    QString error;
    if (!TakeSettingsOption(args, &error)) {
        PrintError(error);
        return kExitUsage;
    }
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h") ||
        args[0] == QLatin1String("help")) {
        std::fputs(kUsage, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? kExitUsage : kExitOk;
    }
    for (const Command& c : kCommands)
        if (args[0] == QLatin1String(c.name)) return c.run(args.mid(1));
    PrintError(QStringLiteral("unknown command %1").arg(args[0]));
    std::fputs(kUsage, stderr);
    return kExitUsage;
}
