/*
 * Works out what the sign shows at a given moment from its memory, the elapsed time and the clock
 * alone, so any moment can be asked for in any order. frameAt() finds whose turn it is among the
 * shown rows, and rowFrame() draws that row in layers: content, overlay, border. PaintSignFrame()
 * then turns the dots into an image, dimmed by the brightness. The timings in rowDurationMs() and
 * rowFrame() describe the same motion and have to be changed together.
 */
#include "display/SignAnimator.h"

#include "encode/TextRasteriser.h"

namespace {

// How long a page stands still after its entry effect.
constexpr qint64 kHoldMs = 2000;
constexpr int kSnowSteps = 24;

// A row's attribute byte holds the effect in bits 0 to 2, blinking in bit 3, the speed less one in
// bits 4 to 6 and the border in bit 7. 0xB2 is thus effect 2 at speed 4 with a border.
int Effect(const SignMemory& m, int row) { return m.rowAttributes[row] & 7; }
int Speed(const SignMemory& m, int row) { return ((m.rowAttributes[row] >> 4) & 7) + 1; }

// Where an overlay stands: 0 left, 1 right, 2 centre.
int Placement(int overlay) { return (overlay - 1) % 3; }

DotGrid TextDots(const QString& text, int height)
{
    // The text is drawn twice: the first pass, on a one-dot probe, yields the extent that sizes
    // the canvas for the second. The canvas is at least one column wide because a QImage of width
    // 0 is null.
    int extent = 0;
    QImage probe(1, 1, QImage::Format_RGB32);
    DrawTextLine(&probe, &text, QString(), 400, height, 0, 0, 0, &extent, true);
    QImage canvas(std::max(extent, 1), height, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    DrawTextLine(&canvas, &text, QString(), 400, height, 0, 0, 0, nullptr, false);
    return DotsFromImage(canvas, 128);
}

// A scattered but fixed order of the dots for snow: the step at which dot (x, y) appears.
int SnowStep(int x, int y)
{
    // The hash depends on the position alone, so a dot gets the same step, 0 to 23, in every frame
    // and does not flicker once it has appeared.
    quint32 h = quint32(x) * 73856093u ^ quint32(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return int(h % kSnowSteps);
}

}  // namespace

// Speeds 1 to 8 give 80 down to 10 ms a step. The result is never zero, which the divisions by it
// in rowFrame() need.
qint64 SignAnimator::StepMs(const SignMemory& m, int row) { return qint64(9 - Speed(m, row)) * 10; }

const char* SignAnimator::EffectName(int effect)
{
    static const char* names[] = {"move up", "move down", "move left", "move right",
                                  "static",  "reserved",  "snow",      "split"};
    return names[effect & 7];
}

DotGrid SignAnimator::OverlayDots(const SignMemory& m, int overlay, const QDateTime& clock)
{
    // Overlays come in groups of three, one number for each placement. Overlay 8, for example, is
    // the year-first date, and Placement() gives (8 - 1) % 3 = 1, the right. Numbers outside 1 to
    // 15 mean no overlay.
    if (overlay < 1 || overlay > 15) return DotGrid();
    const int h = m.pixelHeight;
    if (overlay <= 3) return TextDots(clock.toString(QStringLiteral("HH:mm:ss")), h);
    if (overlay <= 6) {
        // The colon shows in even seconds and is dark in odd ones.
        DotGrid dots = TextDots(clock.toString(QStringLiteral("HH:mm")), h);
        if (clock.time().second() % 2 == 1) {
            // The colon's columns lie between the widths of "HH" and "HH:". Blanking them in
            // place, instead of drawing other text, keeps the minutes from shifting every second.
            const int from = TextDots(clock.toString(QStringLiteral("HH")), h).columns();
            const int to = TextDots(clock.toString(QStringLiteral("HH:")), h).columns();
            for (int x = from; x < to && x < dots.columns(); ++x)
                for (int y = 0; y < dots.lines(); ++y) dots.set(x, y, false);
        }
        return dots;
    }
    if (overlay <= 9) return TextDots(clock.toString(QStringLiteral("yyyy-MM-dd")), h);
    if (overlay <= 12) return TextDots(clock.toString(QStringLiteral("dd-MM-yyyy")), h);
    if (m.logoBytesPerLine == 0 || m.logoData.isEmpty()) return DotGrid();
    return UnpackLogoData(m.logoData, m.logoBytesPerLine, h);
}

qint64 SignAnimator::rowDurationMs(const SignMemory& m, int row) const
{
    // Row lengths are in bytes per line, eight dots to a byte.
    const int content = int(m.rowLengths[row] * 8);
    const int area = std::max(1, m_width);  // a left overlay narrows it; the length stays close
    const qint64 step = StepMs(m, row);
    // Rounded up: 200 columns on a sign 80 wide take 3 pages. An empty row still counts as one
    // page.
    const int pages = std::max(1, (content + area - 1) / area);
    switch (Effect(m, row)) {
    // With 200 columns on a width of 80 and a step of 50 ms, this is (80 + 120) * 50 + 2000 =
    // 12000 ms.
    case 2: return (area + std::max(0, content - area)) * step + kHoldMs;
    case 3: return std::min(content, area) * step + kHoldMs;
    case 0:
    case 1: return pages * (m.pixelHeight * step + kHoldMs);
    case 6: return pages * (kSnowSteps * step + kHoldMs);
    case 7: return pages * ((area / 2 + 1) * step + kHoldMs);
    default: return pages * kHoldMs;
    }
}

SignFrame SignAnimator::frameAt(const SignMemory& m, qint64 elapsedMs, const QDateTime& clock) const
{
    SignFrame frame;
    frame.dots = DotGrid(m_width, m.pixelHeight);
    // Brightness 1 to 5 becomes a strength of 0.2 to 1.0.
    frame.strength = m.brightness / 5.0;
    qint64 cycle = 0;
    for (int i = 0; i < 8; ++i)
        if (m.rowShown(i)) cycle += rowDurationMs(m, i);
    // Each shown row lasts at least kHoldMs, so a zero cycle means that no row is shown. The blank
    // frame is returned before the modulo would divide by zero.
    if (cycle == 0) return frame;
    // The rows play in order and then start over. With rows of 6000 and 12000 ms, 26000 ms wraps
    // to 8000, which is 2000 ms into the second row.
    qint64 t = elapsedMs % cycle;
    for (int i = 0; i < 8; ++i) {
        if (!m.rowShown(i)) continue;
        const qint64 d = rowDurationMs(m, i);
        if (t < d) {
            SignFrame f = rowFrame(m, i, t, clock);
            f.strength = frame.strength;
            return f;
        }
        t -= d;
    }
    return frame;
}

SignFrame SignAnimator::rowFrame(const SignMemory& m, int row, qint64 ms, const QDateTime& clock) const
{
    // ms counts from the start of this row's turn, not from the start of the cycle.
    const int h = m.pixelHeight;
    SignFrame frame;
    frame.row = row;
    frame.dots = DotGrid(m_width, h);
    const DotGrid content = UnpackMessageData(m.messageData, m.rowLengths, h, row);
    const int overlay = m.overlays[row];
    const DotGrid over = OverlayDots(m, overlay, clock);
    const int ow = std::min(over.columns(), m_width);
    const int placement = ow > 0 ? Placement(overlay) : 0;
    // Only a left overlay narrows the content's area: one 30 wide on a sign of 80 leaves 50
    // columns starting at 30. Right and centred overlays are drawn over the content instead.
    const int areaStart = placement == 0 ? ow : 0;
    const int area = std::max(1, m_width - areaStart);
    const qint64 step = StepMs(m, row);
    const int cw = content.columns();
    // Blinking shows the content for half a second and hides it for the next. The overlay and the
    // border are drawn regardless.
    const bool hidden = (m.rowAttributes[row] & 0x08) && (ms / 500) % 2 == 1;

    // put(x, y) of the area from content column cx, line cy
    auto put = [&](int x, int y, int cx, int cy) {
        // Dots outside the area or the content are dropped here, so the effects below can pass
        // shifted coordinates without checking them.
        if (x < 0 || x >= area || y < 0 || y >= h || cx < 0 || cx >= cw || cy < 0 || cy >= h) return;
        if (content.lit(cx, cy)) frame.dots.set(areaStart + x, y, true);
    };

    if (!hidden && cw > 0) {
        const int effect = Effect(m, row);
        if (effect == 2) {  // scroll in from the right
            const qint64 steps = ms / step;
            // The offset starts at area, with the content just past the right edge, and falls by
            // one column a step. It stops at 0 for content that fits, otherwise where the last
            // column meets the right edge: for 200 columns in an area of 80, at -120.
            const int offset = int(area - std::min<qint64>(steps, area + std::max(0, cw - area)));
            for (int x = 0; x < area; ++x)
                for (int y = 0; y < h; ++y) put(x, y, x - offset, y);
        } else if (effect == 3) {  // slide in from the left
            const int visible = std::min(cw, area);
            const int offset = int(std::min<qint64>(ms / step, visible)) - visible;
            for (int x = 0; x < area; ++x)
                for (int y = 0; y < h; ++y) put(x, y, x - offset, y);
        } else {
            // The remaining effects work page by page, an entry followed by a hold. Effects 4 and
            // 5 have no entry and just stand.
            const qint64 entry = effect == 0 || effect == 1 ? h * step
                                 : effect == 6              ? kSnowSteps * step
                                 : effect == 7              ? (area / 2 + 1) * step
                                                            : 0;
            const qint64 pageMs = entry + kHoldMs;
            const int pages = std::max(1, (cw + area - 1) / area);
            // Capped at the last page, which stays up if the time runs past its end.
            const int page = int(std::min<qint64>(ms / pageMs, pages - 1));
            // Steps since this page began. With 16 lines and a 50 ms step a page takes 800 + 2000
            // ms, so 3100 ms is step 6 of page 1, and a rising page is still 10 lines low. The
            // count runs on during the hold, so each effect below must stay complete beyond its
            // last step.
            const qint64 s = (ms - page * pageMs) / std::max<qint64>(step, 1);
            const int base = page * area;
            for (int x = 0; x < area; ++x) {
                for (int y = 0; y < h; ++y) {
                    switch (effect) {
                    case 0: put(x, y, base + x, y - int(std::max<qint64>(0, h - s))); break;  // rises from below
                    case 1: put(x, y, base + x, y + int(std::max<qint64>(0, h - s))); break;  // drops from above
                    case 6:
                        if (SnowStep(x, y) < s) put(x, y, base + x, y);
                        break;
                    case 7:
                        // Opens from the middle outwards. Both sides are doubled to avoid halving
                        // an odd area. For an area of 80, step 0 shows column 40 alone and step 40
                        // reaches column 0.
                        if (std::abs(2 * x - area) <= 2 * s) put(x, y, base + x, y);
                        break;
                    default: put(x, y, base + x, y); break;
                    }
                }
            }
        }
    }

    // The overlay replaces what lies under it.
    if (ow > 0) {
        const int ox = placement == 0 ? 0 : placement == 1 ? m_width - ow : (m_width - ow) / 2;
        // Dark overlay dots are written as well as lit ones, which blanks the content behind the
        // text.
        for (int x = 0; x < ow; ++x)
            for (int y = 0; y < h && y < over.lines(); ++y) frame.dots.set(ox + x, y, over.lit(x, y));
    }

    if (m.rowAttributes[row] & 0x80) {  // the marching border
        // Two dots lit, two dark, moving one dot every 100 ms towards the left and the top. Drawn
        // last, the border covers the edge dots of content and overlay alike.
        const int phase = int(ms / 100);
        for (int x = 0; x < m_width; ++x) {
            const bool on = (x + phase) % 4 < 2;
            frame.dots.set(x, 0, on);
            frame.dots.set(x, h - 1, on);
        }
        for (int y = 0; y < h; ++y) {
            const bool on = (y + phase) % 4 < 2;
            frame.dots.set(0, y, on);
            frame.dots.set(m_width - 1, y, on);
        }
    }
    return frame;
}

QImage PaintSignFrame(const SignFrame& frame, const DotStyle& style)
{
    DotStyle dimmed = style;
    // Strength fades only the lit colour towards the dark one; unlit dots keep theirs. At 0.6 a
    // channel of 250 over 50 becomes 170. The floor of 0.2 keeps lit dots distinguishable.
    const double k = std::clamp(frame.strength, 0.2, 1.0);
    auto mix = [k](int lit, int dark) { return int(dark + (lit - dark) * k); };
    dimmed.lit = qRgb(mix(qRed(style.lit), qRed(style.dark)), mix(qGreen(style.lit), qGreen(style.dark)),
                      mix(qBlue(style.lit), qBlue(style.dark)));
    return PaintDotGrid(frame.dots, dimmed);
}
