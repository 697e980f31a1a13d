// lucebox: the desktop program that composes messages and programs the sign.
#include "core/base/HelperThreads.h"
#include "core/base/HugePageHeap.h"
#include "core/base/QuietMessages.h"
#include "core/render/FittingStore.h"
#include "core/settings/IniFile.h"
#include "core/settings/SettingsPath.h"
#include "desktop/AccessibleMenuItem.h"
#include "desktop/DesktopApp.h"
#include "desktop/MainWindow.h"
#include "desktop/NamedComboBox.h"
#include "desktop/ProgramStyle.h"
#include "desktop/ReportWhenShown.h"
#include "desktop/StartUp.h"

#include <QAccessible>
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>

#include <fontconfig/fontconfig.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace {

// The whole help: the man page lucebox(1) is made from it.
const char kUsage[] = "Usage: lucebox [--settings FILE] [--broker URL] [PROJECT.zt4]\n"
                      "Composes the rows of an LED message sign (text or pictures, each with a font, speed, entry\n"
                      "effect, overlay and flags), shows them dot for dot, and programs the sign over a serial line\n"
                      "or a serial server on the network, or writes the same image to code.bin.\n"
                      "\n"
                      "Options:\n"
                      "  --settings FILE  the settings file instead of the user's Settings.ini\n"
                      "  --broker URL     the fleet's MQTT broker (mqtt:// or mqtts://) for this run\n"
                      "  -h, --help       this help\n"
                      "  --version        the program's version\n"
                      "\n"
                      "PROJECT.zt4 is opened at start; without it the most recent project is opened again.\n";

// The settings file the command line names ("" for the usual one): a guess made before the
// command line is parsed, so that the file can be read early (a wrong guess costs only that
// reading).
QString settingsFileGuess(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const QString file = findSettingsOption(arguments).file;
    return file.isEmpty() ? QString() : QFileInfo(file).absoluteFilePath();
}

// Asks the kernel to read the interface's faces (its font, and the face that stands in for
// Chinese text) into memory while the application object is made: where they are not in memory (a
// first start after boot, a machine that let go of them) the window's first texts would otherwise
// wait for the disk page by page.
void prefetchInterfaceFaces()
{
    for (const char* name : {"sans-serif", "sans-serif:lang=zh-cn"}) {
        FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(name));
        if (!wanted) continue;
        FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
        FcDefaultSubstitute(wanted);
        FcResult result = FcResultNoMatch;
        FcPattern* found = FcFontMatch(nullptr, wanted, &result);
        FcChar8* file = nullptr;
        if (found && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
            const int fd = ::open(reinterpret_cast<const char*>(file), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
                ::close(fd);
            }
        }
        if (found) FcPatternDestroy(found);
        FcPatternDestroy(wanted);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("lucebox %s\n", LUCEBOX_VERSION);
        return 0;
    }
    // Without a screen there is no window to show; say what to use instead of failing obscurely.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs("lucebox: no graphical display is available. On a machine without a screen use "
                   "lucebox-cli (and lucebox-display --headless for a simulated sign).\n",
                   stderr);
        return 1;
    }
    // The steps of the start, in the order their needs set.
    const QString guessed = settingsFileGuess(argc, argv);
    std::jthread early;
    std::optional<QApplication> app;
    QCommandLineParser parser;
    std::optional<DesktopApp> lucebox;
    ReportWhenShown reportWhenShown;
    const std::vector<StartStep> steps = {
        // The window's widgets fill the heap on huge pages; the heap is placed before any other
        // thread allocates.
        {"heap on huge pages", StartStep::OneThread, 0,
         [] {
             placeHeapOnHugePages();
             return 0;
         }},
        // Fontconfig reads its whole configuration before the first font is found, and the window
        // needs the settings file read (and its faces in memory): all done on the other core while
        // the application object is made. The usual file's path is worked out here, before that
        // object exists (the other thread must not ask it for the program's folder while it is
        // being made).
        {"early reading", 0, 0,
         [&] {
             early = startBeside([settingsFile = guessed.isEmpty() ? settingsPath() : guessed] {
                 FcInit();
                 prefetchInterfaceFaces();
                 IniFile(settingsFile).load();
             });
             return 0;
         }},
        {"application", 0, StartStep::Application,
         [&] {
             installQuietQtMessages();
             // A file that outgrows a size limit is a failed write to report, not a reason to die.
             std::signal(SIGXFSZ, SIG_IGN);
             // The menu bar is the window's own, as the form's layout has it: no probe for a
             // desktop's global menu over D-Bus (several milliseconds of every start).
             QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
             app.emplace(argc, argv);
             return 0;
         }},
        // The accessibility bridge connects to the session bus before the window is built. Where
        // no session bus runs, that connection starts a helper process with a fork, after which
        // every page the process already had faults once more when next written (and a huge page
        // written while the helper lives is broken into small ones). Forked now, most of the
        // window's pages are made after it; the threads of the window's start begin after it too.
        {"accessibility bridge", StartStep::Application, StartStep::BridgeConnected,
         [] {
             QAccessible::isActive();
             return 0;
         }},
        {"style and names", StartStep::Application, 0,
         [] {
             QApplication::setStyle(new ProgramStyle);
             installAccessibleComboBoxes();
             installAccessibleMenuItems();
             QApplication::setOrganizationName(QStringLiteral("Torvanix"));
             QApplication::setApplicationName(QStringLiteral("Lucebox 4.0"));
             // The desktop entry the window belongs to (its icon and name under Wayland).
             QGuiApplication::setDesktopFileName(QStringLiteral("lucebox"));
             return 0;
         }},
        {"command line", StartStep::Application, StartStep::SettingsChosen,
         [&] {
             const QCommandLineOption settings(QStringLiteral("settings"), QString(), QStringLiteral("FILE"));
             parser.addOption(settings);
             parser.addOption(QCommandLineOption(QStringLiteral("broker"), QString(), QStringLiteral("URL")));
             parser.addPositionalArgument(QStringLiteral("PROJECT.zt4"), QString());
             if (!parser.parse(app->arguments()) || parser.positionalArguments().size() > 1) {
                 if (!parser.errorText().isEmpty())
                     std::fprintf(stderr, "lucebox: %s\n", qPrintable(parser.errorText()));
                 std::fputs(kUsage, stderr);
                 return 2;
             }
             if (parser.isSet(settings)) setSettingsPathOverride(parser.value(settings));
             return 0;
         }},
        {"early reading joined", 0, StartStep::EarlyReadingDone,
         [&] {
             early.join();
             return 0;
         }},
        // The window, and the thread that fits the opened project's faces: after the bridge, and
        // with the settings the command line chose, read.
        {"window",
         StartStep::Application | StartStep::BridgeConnected | StartStep::SettingsChosen | StartStep::EarlyReadingDone,
         0,
         [&] {
             // The faces this user's projects draw in were fitted to the cell by an earlier start.
             enableFittingStore(QStringLiteral("lucebox"));
             lucebox.emplace();
             if (!lucebox->initInstance(parser.positionalArguments())) return 1;
             if (parser.isSet(QStringLiteral("broker")))
                 lucebox->frame()->setBrokerForThisRun(parser.value(QStringLiteral("broker")));
             if (qEnvironmentVariableIsSet("LUCEBOX_REPORT_SHOWN")) app->installEventFilter(&reportWhenShown);
             return 0;
         }},
    };
    QString why;
    if (const int started = StartUp().run(steps, &why); started != 0) {
        if (!why.isEmpty()) std::fprintf(stderr, "lucebox: %s\n", qPrintable(why));
        return started;
    }
    const int status = app->exec();
    saveFittingStore();  // faces chosen while the window was open
    return status;
}
