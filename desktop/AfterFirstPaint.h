#pragma once
// Runs a task once a window has first been drawn on the screen, so that slow work (looking
// through the serial devices) never delays the first picture. Should the window not be exposed
// within latestMs (a start minimised, a window manager that holds it back), the task runs then.
// The task runs once; the helper is owned by the window and goes with it.
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <utility>

class AfterFirstPaint : public QObject {
public:
    static void run(QWindow* window, std::function<void()> task, int latestMs = 1000)
    {
        new AfterFirstPaint(window, std::move(task), latestMs);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The widgets paint while this expose is delivered; the task follows it.
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
            QTimer::singleShot(0, this, [this] { runOnce(); });
        return false;
    }

private:
    AfterFirstPaint(QWindow* window, std::function<void()> task, int latestMs)
        : QObject(window), m_task(std::move(task))
    {
        window->installEventFilter(this);
        QTimer::singleShot(latestMs, this, [this] { runOnce(); });
    }

    void runOnce()
    {
        if (!m_task) return;
        const std::function<void()> task = std::exchange(m_task, nullptr);
        deleteLater();
        task();
    }

    std::function<void()> m_task;
};
