// lucebox-cli: the command line front end on the core library.
#include "cli/CliSupport.h"
#include "cli/CommandModule.h"
#include "cli/ProjectCommands.h"
#include "core/base/QuietMessages.h"
#include "core/settings/SettingsPath.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

namespace {

const char kUsage[] = "usage: lucebox-cli [--settings FILE] COMMAND ...\n"
                      "\n"
                      "  info   PROJECT.zt4                     print the project as JSON\n"
                      "  import PROJECT.json --out PROJECT.zt4  write a project from JSON\n"
                      "  export PROJECT.zt4 --out FOLDER        write FOLDER/code.bin\n"
                      "  render PROJECT.zt4 --out FILE.png [--row N]\n"
                      "                                         the message data as the sign holds it, as dots\n"
                      "  download PROJECT.zt4 --port PORT...    send everything; the sign must answer\n"
                      "  send     PROJECT.zt4 --port PORT...    send everything without waiting for answers\n"
                      "  timesync --port PORT...                set the sign's clock\n"
                      "  ports                                  list the ports (* the one a transfer uses)\n"
                      "  publish PROJECT.zt4 --broker URL --to SITE/SIGN|group/GROUP [--wait SECONDS]\n"
                      "                                         publish the image for signs served by lucebox-agent\n"
                      "  fleet --broker URL [--json]            every sign the broker knows of, and how it is\n"
                      "\n"
                      "PORT is a device (/dev/ttyUSB0, a simulated display's link) or a serial server on the\n"
                      "network: tcp://HOST:PORT or rfc2217://HOST:PORT. --port may be given more than once, and\n"
                      "--ports-file FILE names a file of ports, one a line: the signs are programmed at the same\n"
                      "time and a table says how each went (--json: as JSON). Without --port, SERIAL_PORT of the\n"
                      "settings file is used. --trace prints every frame and reply. Ctrl+C stops every transfer.\n"
                      "\n"
                      "Exit status: 0 success, 1 the link failed, 2 usage error, 3 input refused,\n"
                      "4 no port or the port cannot be opened, 130 stopped by Ctrl+C.\n";

struct Command {
    const char* name;
    int (*run)(const QStringList&);  // here; or in a module:
    const char* module;
    const char* entryPoint;
};

const Command kCommands[] = {
    {"info", runInfo, nullptr, nullptr},
    {"import", runImport, nullptr, nullptr},
    {"export", nullptr, "lucebox-cli-draw.so", "LuceboxCliDraw"},
    {"render", nullptr, "lucebox-cli-draw.so", "LuceboxCliDraw"},
    {"download", nullptr, "lucebox-cli-draw.so", "LuceboxCliDraw"},
    {"send", nullptr, "lucebox-cli-draw.so", "LuceboxCliDraw"},
    {"publish", nullptr, "lucebox-cli-draw.so", "LuceboxCliDraw"},
    {"timesync", nullptr, "lucebox-cli-link.so", "LuceboxCliLink"},
    {"ports", nullptr, "lucebox-cli-link.so", "LuceboxCliLink"},
    {"fleet", nullptr, "lucebox-cli-fleet.so", "LuceboxCliFleet"},
};

}  // namespace

int main(int argc, char** argv)
{
    installQuietQtMessages();
    // A file that outgrows a size limit is a failed write to report, not a reason to die.
    std::signal(SIGXFSZ, SIG_IGN);

    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    QString error;
    if (!takeSettingsOption(args, &error)) {
        printError(error);
        return kExitUsage;
    }
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h") ||
        args[0] == QLatin1String("help")) {
        std::fputs(kUsage, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? kExitUsage : kExitOk;
    }
    const Command* command = nullptr;
    for (const Command& c : kCommands)
        if (args[0] == QLatin1String(c.name)) command = &c;
    if (!command) {
        printError(QStringLiteral("unknown command %1").arg(args[0]));
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    // The commands of a module load only what they need (QtGui only for those that draw).
    if (!command->run) return runModuleCommand(command->module, command->entryPoint, argc, argv);
    QCoreApplication app(argc, argv);
    return command->run(args.mid(1));
}
