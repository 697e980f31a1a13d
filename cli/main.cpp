// lucebox-cli: the command line front end on the core library.
#include "app/SettingsPath.h"
#include "cli/CliSupport.h"
#include "cli/ProjectCommands.h"

#include <QGuiApplication>

#include <cstdio>

namespace {

const char kUsage[] =
    "usage: lucebox-cli [--settings FILE] COMMAND ...\n"
    "\n"
    "  info   PROJECT.zt4                     print the project as JSON\n"
    "  import PROJECT.json --out PROJECT.zt4  write a project from JSON\n"
    "\n"
    "Exit status: 0 success, 1 the link failed, 2 usage error, 3 input refused,\n"
    "4 no port or the port cannot be opened, 130 stopped by Ctrl+C.\n";

struct Command {
    const char* name;
    int (*run)(const QStringList&);
};

const Command kCommands[] = {
    {"info", RunInfo},
    {"import", RunImport},
};

}  // namespace

int main(int argc, char** argv)
{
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
