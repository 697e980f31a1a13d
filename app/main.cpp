// lucebox: the desktop program that composes messages and programs the sign.
#include "app/GlintraApp.h"
#include "app/QuietMessages.h"
#include "app/SettingsPath.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    InstallQuietQtMessages();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Torvanix"));
    QApplication::setApplicationName(QStringLiteral("Lucebox 4.0"));
    QStringList args = app.arguments().mid(1);
    QString error;
    if (!TakeSettingsOption(args, &error)) {
        std::fprintf(stderr, "lucebox: %s\n", qPrintable(error));
        return 2;
    }
    if (!args.isEmpty() && args[0].startsWith(QLatin1String("-"))) {
        std::fputs("usage: lucebox [--settings FILE] [PROJECT.zt4]\n", args[0] == QLatin1String("--help") ? stdout : stderr);
        return args[0] == QLatin1String("--help") ? 0 : 2;
    }
    CGlintraApp lucebox;
    if (!lucebox.InitInstance(args)) return 1;
    return app.exec();
}
