// lucebox-cli-draw.so: the command line's commands that draw (export, render, download, send,
// schedule check, show, render and run).
// It makes its own windowless GUI application and reads the arguments again from the start.
#include "cli/CliSupport.h"
#include "cli/ContentCommands.h"
#include "cli/ScheduleCommands.h"
#include "cli/TransferCommands.h"
#include "core/base/QuietMessages.h"
#include "core/render/FittingStore.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int LuceboxCliDraw(int argc, char** argv)
{
    installQuietQtMessages();
    // Fonts and pictures work without a display: the command line never shows a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Faces fitted to the cell by an earlier command are not fitted again.
    enableFittingStore(QStringLiteral("cli"));
    const int status = runNamedCommand(app.arguments().mid(1), {{"export", runExport},
                                                                {"render", runRender},
                                                                {"download", runDownload},
                                                                {"send", runSend},
                                                                {"schedule", runSchedule}});
    // Everything the user waits for is done: files are written and synced by their writers, the
    // ports closed, the broker's messages delivered. Taking down the font database and the
    // platform (fontconfig reads its whole configuration again) is work nobody waits for.
    // Faces fitted afresh are kept for the next command (nothing is written when none were).
    saveFittingStore();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
