#pragma once
// What the simulated sign shows at a given moment: its rows in turn, each entering with its
// effect at its speed, with its overlay drawn from the sign's own clock, blinking (flag bit 3)
// and a marching border (flag bit 7). A pure function of the memory and the time.
//
// Timing: a step takes (9 - speed) x 10 ms, so speed 8 is the fastest (10 ms a step) and
// speed 1 the slowest (80 ms a step).
//   move left   the row scrolls in from the right, one column a step, until its start reaches
//               the left edge; a row wider than the sign scrolls on until its end is in view
//   move right  the row slides in from the left, one column a step
//   move up     each page (a sign's width of the row) rises from below, one line a step
//   move down   each page drops from above, one line a step
//   static, reserved   each page appears at once
//   snow        each page's dots appear in a scattered order over 24 steps
//   split       each page opens from the middle outwards, a column each side a step
// After its entry a page holds for 2 seconds. Blinking shows the row's content for half a
// second and hides it for the next half (the overlay stays); the border marches a dot every
// 100 ms. Brightness level n shows lit dots at n/5 of full strength.
#include "core/render/DotPicture.h"
#include "core/sign/SignVocabulary.h"
#include "simulator/SignMemory.h"

// The longest row the simulated sign shows, in columns (a sign's memory holds no longer one).
constexpr int kSignMaxRowColumns = 8192;

struct SignFrame {
    DotGrid dots;
    int row = -1;         // the row on show; -1 when nothing is to be shown
    double strength = 1;  // brightness, 0.2 to 1
};

class SignAnimator {
public:
    explicit SignAnimator(int widthDots = 96) : m_width(widthDots) {}

    int width() const { return m_width; }

    // The sign at elapsedMs after the memory was last changed; clock is the sign's time then.
    SignFrame frameAt(const SignMemory& memory, qint64 elapsedMs, const QDateTime& clock) const;

    // How long from elapsedMs until the sign's picture may change (a step of an effect, a blink,
    // the border, a clock's second, the next page or row); -1 when nothing is shown.
    qint64 nextChangeMs(const SignMemory& memory, qint64 elapsedMs, const QDateTime& clock) const;

    // How long row i shows before the next one (entry and holds), in ms.
    qint64 rowDurationMs(const SignMemory& memory, int row) const;

    // The dots of an overlay at the given time (clock, date or logo); empty for none.
    static DotGrid overlayDots(const SignMemory& memory, int overlay, const QDateTime& clock);

    // How long one step of row i's effect takes: (9 - speed) x 10 ms.
    static qint64 stepMs(const SignMemory& memory, int row);

private:
    SignFrame rowFrame(const SignMemory& memory, int row, qint64 ms, const QDateTime& clock) const;
    int m_width;
};

// A sign frame painted dot for dot: lit dots dimmed by the brightness.
QImage paintSignFrame(const SignFrame& frame, const DotStyle& style);
