#pragma once
// For the start-up benchmark (bench/startup.py): when the first top-level window is on the
// screen, prints "shown" with the monotonic clock's time in milliseconds and ends the program.
// Header-only, so that the benchmark's bare reference program measures the same moment.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <ctime>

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
