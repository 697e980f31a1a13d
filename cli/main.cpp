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

// The whole help: the man page lucebox-cli(1) is made from it, so it names every command and option.
const char kUsage[] = "Usage: lucebox-cli [--settings FILE] COMMAND [ARGUMENTS...]\n"
                      "Programs LED message signs from the command line: writes a project's image to code.bin or\n"
                      "draws it, sends it to one sign or many over serial lines and serial servers, sets their\n"
                      "clocks, and publishes images for the signs that lucebox-agent serves from an MQTT broker.\n"
                      "\n"
                      "Commands:\n"
                      "  info PROJECT.zt4      print the project as JSON\n"
                      "  import PROJECT.json   write a project from JSON into --out PROJECT.zt4\n"
                      "  export PROJECT.zt4    write code.bin into the folder --out names\n"
                      "  render PROJECT.zt4    draw the message data as the sign holds it into --out FILE.png\n"
                      "  download PROJECT.zt4  send everything to the signs of --port; each must answer\n"
                      "  send PROJECT.zt4      send everything without waiting for answers\n"
                      "  timesync              set the clocks of the signs of --port\n"
                      "  ports                 list the ports (* the one a transfer uses)\n"
                      "  publish PROJECT.zt4   publish the image for --to SITE/SIGN or group/GROUP on --broker\n"
                      "  text TEXT             publish a text (or with --notify SECONDS a notification) for\n"
                      "                        --to SITE/SIGN or group/GROUP on --broker, for the agent to draw\n"
                      "  fleet                 every sign the --broker knows of, and how it is\n"
                      "  schedule check FILE   the faults of a schedule (gaps, overlaps, missing projects)\n"
                      "  schedule show FILE    what holds --at ISO-TIME, and the next changes\n"
                      "  schedule render FILE  draw what the sign shows --at ISO-TIME into --out FOLDER\n"
                      "  schedule run FILE     keep the signs of --port on the schedule until Ctrl+C\n"
                      "  schedule publish FILE publish the schedule and its images --to SITE/SIGN or group/GROUP\n"
                      "\n"
                      "Options:\n"
                      "  --settings FILE       the settings file instead of the user's Settings.ini\n"
                      "  --out PATH            where export, import and render write\n"
                      "  --row N               render: only row N (1 to 8), as the sign shows it\n"
                      "  --strict              export, render, download, send, publish: fail (status 3) when a\n"
                      "                        picture cannot be used, instead of sending its row empty\n"
                      "  --port PORT           a sign's port; may be given more than once\n"
                      "  --ports-file FILE     a file of ports, one a line\n"
                      "  --json                the outcome (or the fleet) as JSON on stdout\n"
                      "  --trace               print every frame and reply on stderr\n"
                      "  --broker URL          the MQTT broker: mqtt://HOST[:PORT] or mqtts://HOST[:PORT]\n"
                      "  --to TARGET           publish, text: SITE/SIGN or group/GROUP\n"
                      "  --wait SECONDS        publish, text: wait that long for the signs' state\n"
                      "  --user USER           the broker's user name\n"
                      "  --password-file FILE  the broker's password, read from FILE (or LUCEBOX_MQTT_PASSWORD)\n"
                      "  --ca-file FILE        the certificate authority that signs the broker's certificate\n"
                      "  --cert-file FILE      the client certificate, with --key-file its key\n"
                      "  --key-file FILE       the client certificate's key\n"
                      "  --prefix PREFIX       the first part of every topic (default lucebox)\n"
                      "  --at ISO-TIME         schedule: the moment to read (2026-12-15T08:00, the schedule's zone)\n"
                      "  --now ISO-TIME        schedule run: start the run's clock at this moment, for trying it\n"
                      "  -h, --help            this help; after a command, that command's usage\n"
                      "  --version             the program's version\n"
                      "\n"
                      "PORT is a device (/dev/ttyUSB0, a simulated display's link) or a serial server on the\n"
                      "network: tcp://HOST:PORT or rfc2217://HOST:PORT. Signs named by several --port options or a\n"
                      "ports file are programmed at the same time, and a table says how each went. Without --port,\n"
                      "SERIAL_PORT of the settings file is used. Ctrl+C stops every transfer.\n"
                      "\n"
                      "Exit status:\n"
                      "  0 success, 1 the link failed, 2 usage error, 3 input refused,\n"
                      "  4 no port or the port cannot be opened, 130 stopped by Ctrl+C.\n";

// One row of the command table. A row has either run, for a command built into this program, or
// both module and entryPoint with run null; main tests run alone to tell the two apart, so a row
// with neither would pass null names to the module loader.
struct Command {
    const char* name;                // its first words ("schedule publish"); the first entry that matches runs
    int (*run)(const QStringList&);  // here; or in a module:
    const char* module;
    const char* entryPoint;
};

// The order matters where one name begins another: "schedule publish" must stand before
// "schedule", or the shorter row would match first and send publishing to the drawing module. The
// plain "schedule" row takes every other schedule subcommand, mistyped ones included, so telling
// those apart is left to the module.
const Command kCommands[] = {
    {"info", runInfo, nullptr, nullptr},
    {"import", runImport, nullptr, nullptr},
    {"export", nullptr, "lucebox-cli-draw.so", "LuceboxCliDraw"},
    {"render", nullptr, "lucebox-cli-draw.so", "LuceboxCliDraw"},
    {"download", nullptr, "lucebox-cli-draw.so", "LuceboxCliDraw"},
    {"send", nullptr, "lucebox-cli-draw.so", "LuceboxCliDraw"},
    {"publish", nullptr, "lucebox-cli-publish.so", "LuceboxCliPublish"},
    {"timesync", nullptr, "lucebox-cli-link.so", "LuceboxCliLink"},
    {"ports", nullptr, "lucebox-cli-link.so", "LuceboxCliLink"},
    {"fleet", nullptr, "lucebox-cli-fleet.so", "LuceboxCliFleet"},
    {"text", nullptr, "lucebox-cli-fleet.so", "LuceboxCliFleet"},
    {"schedule publish", nullptr, "lucebox-cli-publish.so", "LuceboxCliPublish"},
    {"schedule", nullptr, "lucebox-cli-draw.so", "LuceboxCliDraw"},
};

}  // namespace

int main(int argc, char** argv)
{
    // Installed before the other calls, so that it is in place for any message Qt gives while the
    // arguments are read.
    installQuietQtMessages();
    // A file that outgrows a size limit is a failed write to report, not a reason to die.
    std::signal(SIGXFSZ, SIG_IGN);

    QStringList args;
    // Starts at 1 to leave out the program's name. The list holds copies, so changes to it do not
    // touch argv, which a module is given as it came.
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    UserMessage error;
    // Must come before args[0] is looked at, because --settings FILE stands in front of the
    // command. A failure here ends the run even if help was asked for.
    if (!takeSettingsOption(args, &error)) {
        printMessage(error);
        return kExitUsage;
    }
    // The empty test comes first and guards the args[0] reads here and in the lines below. Asking
    // for help is a success and prints to stdout; giving no command prints the same text to stderr
    // and is a usage error, so a script that reads stdout does not take the help for output.
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h") ||
        args[0] == QLatin1String("help")) {
        std::fputs(kUsage, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? kExitUsage : kExitOk;
    }
    if (args[0] == QLatin1String("--version")) {
        std::printf("lucebox-cli %s\n", LUCEBOX_VERSION);
        return kExitOk;
    }
    const Command* command = nullptr;
    // The scan does not stop at a match, but the test of command keeps the first one found.
    for (const Command& c : kCommands) {
        const QStringList words = QString::fromLatin1(c.name).split(u' ');
        // Whole words are compared, so "sender" does not match "send". mid gives fewer words when
        // the list is short: "schedule" alone yields one word, which differs from the two of
        // "schedule publish", and the later "schedule" row takes it. For "schedule publish FILE"
        // the first two words match and FILE is left to the command.
        if (!command && args.mid(0, words.size()) == words) command = &c;
    }
    // Only args[0] is named in the error, which is enough: a second word cannot make a command
    // unknown, since every two-word name here also has a row for its first word.
    if (!command) {
        printError(QStringLiteral("unknown command %1").arg(args[0]));
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    // The commands of a module load only what they need (QtGui only for those that draw).
    if (!command->run) return runModuleCommand(command->module, command->entryPoint, argc, argv);
    // Made before the command runs and alive until it returns, since Qt code may rely on an
    // application object. Qt may take options of its own out of argv here, but args was filled
    // earlier and keeps them.
    QCoreApplication app(argc, argv);
    // Drops exactly one word, the command's name. That fits the built-in commands, info and
    // import; one with a two-word name would find its second word as its first argument.
    return command->run(args.mid(1));
}
