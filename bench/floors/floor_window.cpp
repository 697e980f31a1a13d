// The floor of the desktop program's start: a bare main window, ended as soon as it is mapped.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QWindow>

#include <QTimer>
#include <cstdio>
#include <ctime>

namespace {

// When the window is first on the screen: its time on the monotonic clock, and the end.
class ReportWhenShown : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window && window->isExposed() && window->isTopLevel() && !m_done) {
            m_done = true;
            struct timespec t;
            clock_gettime(CLOCK_MONOTONIC, &t);
            std::printf("shown %.3f\n", double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6);
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    bool m_done = false;
};

}  // namespace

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
