// The floor of a program that waits for work on QtCore: it makes its application and idles.
#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return app.exec();
}
