// lucebox: the desktop program that composes messages and programs the sign.
#include "app/AccessibleComboBox.h"
#include "app/GlintraApp.h"
#include "app/QuietMessages.h"
#include "app/SettingsPath.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] = "usage: lucebox [--settings FILE] [PROJECT.zt4]\n";

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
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
    InstallQuietQtMessages();
    // A file that outgrows a size limit is a failed write to report, not a reason to die.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    InstallAccessibleComboBoxes();
    QApplication::setOrganizationName(QStringLiteral("Torvanix"));
    QApplication::setApplicationName(QStringLiteral("Lucebox 4.0"));
    QStringList args = app.arguments().mid(1);
    QString error;
    if (!TakeSettingsOption(args, &error)) {
        std::fprintf(stderr, "lucebox: %s\n", qPrintable(error));
        return 2;
    }
    if (!args.isEmpty() && args[0].startsWith(QLatin1Char('-'))) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    CGlintraApp lucebox;
    if (!lucebox.InitInstance(args)) return 1;
    return app.exec();
}
