// The floor of a command that starts a Qt program on QtCore: it makes its application and ends.
#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return 0;
}
