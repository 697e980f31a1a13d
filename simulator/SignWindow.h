#pragma once
// The simulated sign in a window: dot for dot in the preview's colours, animating its rows with
// their effects, overlays and flags, with the line's name and the sign's state below. It redraws
// only when the picture changes: nothing moves, nothing is drawn.
#include "simulator/DisplayPeer.h"
#include "simulator/SignAnimator.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>

class SignWindow : public QWidget {
    Q_OBJECT
public:
    // The dots take the sign's colours of the configuration.
    SignWindow(DisplayPeer& peer, SignAnimator animator, const Configuration& configuration, QWidget* parent = nullptr);

    // How many times the picture changed (and was drawn); for tests.
    int pictureChanges() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;

private:
    void advance();
    void updateStatus();

    DisplayPeer& m_peer;
    SignAnimator m_animator;
    DotStyle m_style;
    QLabel* m_status;
    QTimer m_tick;
    SignMemory m_memory;
    SignFrame m_frame;
    int m_paints = 0;
};
