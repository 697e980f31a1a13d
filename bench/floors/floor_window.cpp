// The floor of the desktop program's start: a bare main window, ended as soon as it is mapped.
#include "desktop/ReportWhenShown.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ReportWhenShown reportWhenShown;
    app.installEventFilter(&reportWhenShown);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("floor"));
    window.show();
    return app.exec();
}
