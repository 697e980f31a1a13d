/*
 * Computes what the sign shows at a given moment from its memory, the time elapsed and a clock
 * reading; nothing is remembered between calls. The shown rows take turns in a cycle: frameAt()
 * finds the row whose turn it is and rowFrame() draws it, first the content with its entry effect,
 * then the overlay, then the border. rowDurationMs() gives the length of a turn and nextChangeMs()
 * how long a frame stays valid, so a change to an effect's timing must be made alike in these two
 * and in rowFrame(). paintSignFrame() turns the finished dots into a picture.
 */
#include "simulator/SignAnimator.h"

#include "core/render/TextRasteriser.h"

namespace {

constexpr qint64 kHoldMs = 2000;
// snowStep() yields 0 to 23 and a dot shows once its value is below the step count, so a page is
// complete at step 24.
constexpr int kSnowSteps = 24;

RowAttributes attributesOf(const SignMemory& m, int row) { return unpackRowAttributes(m.rowAttributes[row]); }

// How long the entry of one page takes, in steps, for the effects that enter page by page (move
// up and down, static, reserved, snow, split); area is the width the row has on the sign.
qint64 pageEntrySteps(int effect, int pixelHeight, int area)
{
    switch (effect) {
    case kEffectMoveUp:
    case kEffectMoveDown: return pixelHeight;
    case kEffectSnow: return kSnowSteps;
    // The edges appear last: with 96 columns the outermost comes at step 48, so the entry takes
    // the 49 steps 0 to 48.
    case kEffectSplit: return area / 2 + 1;
    default: return 0;  // static and reserved: at once
    }
}

DotGrid textDots(const QString& text, int height)
{
    const TextStyle style{QString(), 400, height, 0};
    // An empty text can measure zero, and a QImage without width is null and cannot be painted on,
    // so the canvas has at least one column.
    QImage canvas(std::max(measureTextLine(text, style), 1), height, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    drawTextLine(canvas, text, style);
    return dotsFromImage(canvas, 128);
}

// A scattered but fixed order of the dots for snow: the step at which dot (x, y) appears.
int snowStep(int x, int y)
{
    // The order must depend on the position alone: a dot that got another step in the next frame
    // could vanish again during the entry. The arithmetic is unsigned, so it may wrap around.
    quint32 h = quint32(x) * 73856093u ^ quint32(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return int(h % kSnowSteps);
}

}  // namespace

// A higher speed means a shorter step: speed 1 gives 80 ms, speed 8 gives 10 ms.
qint64 SignAnimator::stepMs(const SignMemory& m, int row) { return qint64(9 - attributesOf(m, row).speed()) * 10; }

DotGrid SignAnimator::overlayDots(const SignMemory& m, int overlay, const QDateTime& clock)
{
    const Overlay o = decodeOverlay(overlay);
    const int h = m.pixelHeight;
    if (o.isLogo()) {
        // An empty grid has no columns, which rowFrame() treats as no overlay, so the content
        // keeps the whole width.
        if (m.logoBytesPerLine == 0 || m.logoData.isEmpty()) return DotGrid();
        return unpackLogoData(m.logoData, m.logoBytesPerLine, h);
    }
    if (!o.isText()) return DotGrid();
    DotGrid dots = textDots(clock.toString(overlayTimeFormat(o.kind)), h);
    // The colon is darkened rather than left out of the text, so the overlay keeps its width and
    // the content beside it does not jump each second. Its columns are those between the widths of
    // the hours without and with the colon.
    if (o.kind == OverlayKind::ClockMinutes && clock.time().second() % 2 == 1) {
        // The colon shows in even seconds and is dark in odd ones.
        const int from = textDots(clock.toString(QStringLiteral("HH")), h).columns();
        const int to = textDots(clock.toString(QStringLiteral("HH:")), h).columns();
        for (int x = from; x < to && x < dots.columns(); ++x)
            for (int y = 0; y < dots.lines(); ++y) dots.set(x, y, false);
    }
    return dots;
}

qint64 SignAnimator::rowDurationMs(const SignMemory& m, int row) const
{
    const int content = int(m.rowLengths[row] * 8);
    const int area = std::max(1, m_width);  // a left overlay narrows it; the length stays close
    const qint64 step = stepMs(m, row);
    const int pages = std::max(1, (content + area - 1) / area);
    // With 120 columns of content, a width of 96 and a step of 10 ms, moving left takes 120 steps
    // and the hold, 3200 ms. A static row of that length has two pages and takes 4000 ms; a row
    // without content still counts as one page.
    switch (const int effect = attributesOf(m, row).effect) {
    case kEffectMoveLeft: return (area + std::max(0, content - area)) * step + kHoldMs;
    case kEffectMoveRight: return std::min(content, area) * step + kHoldMs;
    default: return pages * (pageEntrySteps(effect, m.pixelHeight, area) * step + kHoldMs);
    }
}

SignFrame SignAnimator::frameAt(const SignMemory& m, qint64 elapsedMs, const QDateTime& clock) const
{
    SignFrame frame;
    frame.dots = DotGrid(m_width, m.pixelHeight);
    frame.strength = m.brightness / 5.0;
    qint64 cycle = 0;
    for (int i = 0; i < 8; ++i)
        if (m.rowShown(i)) cycle += rowDurationMs(m, i);
    if (cycle == 0) return frame;
    // From here t is the time within the cycle, and the loop makes it the time within a row: with
    // turns of 3000 and 2000 ms, 8500 ms elapsed leaves 3500, which is 500 ms into the second row.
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

qint64 SignAnimator::nextChangeMs(const SignMemory& m, qint64 elapsedMs, const QDateTime& clock) const
{
    qint64 cycle = 0;
    for (int i = 0; i < 8; ++i)
        if (m.rowShown(i)) cycle += rowDurationMs(m, i);
    if (cycle == 0) return -1;  // nothing to show: nothing changes
    qint64 t = elapsedMs % cycle;
    int row = 0;
    for (; row < 8; ++row) {
        if (!m.rowShown(row)) continue;
        if (t < rowDurationMs(m, row)) break;
        t -= rowDurationMs(m, row);
    }
    if (row == 8) return 1;
    // Gives 1 to period, never 0: exactly on a boundary the next change is a whole period away.
    auto untilNext = [](qint64 now, qint64 period) { return period - now % period; };
    qint64 next = rowDurationMs(m, row) - t;  // the next row takes over
    const RowAttributes a = attributesOf(m, row);
    const qint64 step = std::max<qint64>(stepMs(m, row), 1);
    const int content = int(m.rowLengths[row] * 8);
    const int area = std::max(1, m_width);
    // While the row enters, every step changes it.
    qint64 entry = 0, pageMs = 0;
    if (a.effect == kEffectMoveLeft) entry = (area + std::max(0, content - area)) * step;
    else if (a.effect == kEffectMoveRight) entry = std::min(content, area) * step;
    else {
        entry = pageEntrySteps(a.effect, m.pixelHeight, area) * step;
        pageMs = entry + kHoldMs;
    }
    const qint64 inPage = pageMs > 0 ? t % pageMs : t;
    // With a step of 40 ms and an entry of 440 ms, 60 ms into a page the next change is 20 ms
    // away; at 1000 ms the page stands still and the wait is the 1440 ms left of its 2440. Without
    // content the entry changes nothing, so its steps are passed over.
    if (content > 0 && inPage < entry) next = std::min(next, untilNext(inPage, step));
    else if (pageMs > 0) next = std::min(next, pageMs - inPage);  // the next page enters
    // The 500 and 100 ms here are the periods by which rowFrame() blinks the content and moves the
    // border; they must stay equal.
    if (a.flag1) next = std::min(next, untilNext(t, 500));
    if (a.flag2) next = std::min(next, untilNext(t, 100));
    if (decodeOverlay(m.overlays[row]).isText()) next = std::min<qint64>(next, 1000 - clock.time().msec());
    return std::max<qint64>(next, 1);
}

SignFrame SignAnimator::rowFrame(const SignMemory& m, int row, qint64 ms, const QDateTime& clock) const
{
    const int h = m.pixelHeight;
    SignFrame frame;
    frame.row = row;
    frame.dots = DotGrid(m_width, h);
    const DotGrid content = unpackMessageData(m.messageData, m.rowLengths, h, row, kSignMaxRowColumns);
    const int overlay = m.overlays[row];
    const DotGrid over = overlayDots(m, overlay, clock);
    // Only a left overlay narrows the content: 30 columns on a sign of 96 leave 66, starting at
    // column 30. Other overlays are drawn over the content.
    const int ow = std::min(over.columns(), m_width);
    const OverlayPlace place = ow > 0 ? decodeOverlay(overlay).place : OverlayPlace::Left;
    const int areaStart = place == OverlayPlace::Left ? ow : 0;
    // An overlay as wide as the sign leaves the content no room at all: nothing of it is shown.
    const int area = m_width - areaStart;
    const qint64 step = stepMs(m, row);
    const int cw = content.columns();
    const RowAttributes attributes = attributesOf(m, row);
    // Blinking hides the content only; the overlay and the border below are drawn all the same.
    const bool hidden = attributes.flag1 && (ms / 500) % 2 == 1;

    // put(x, y) of the area from content column cx, line cy
    auto put = [&](int x, int y, int cx, int cy) {
        // Dots outside the area or the content are dropped, so the effects can shift by any amount
        // without checks of their own.
        if (x < 0 || x >= area || y < 0 || y >= h || cx < 0 || cx >= cw || cy < 0 || cy >= h) return;
        if (content.lit(cx, cy)) frame.dots.set(areaStart + x, y, true);
    };

    if (!hidden && cw > 0 && area > 0) {
        const int effect = attributes.effect;
        if (effect == kEffectMoveLeft) {  // scroll in from the right
            const qint64 steps = ms / step;
            // The offset is where the content's first column stands. With an area of 96 and 120
            // columns it runs from 96 down to -24, where the last column has reached the right
            // edge; content that fits stops at 0.
            const int offset = int(area - std::min<qint64>(steps, area + std::max(0, cw - area)));
            for (int x = 0; x < area; ++x)
                for (int y = 0; y < h; ++y) put(x, y, x - offset, y);
        } else if (effect == kEffectMoveRight) {  // slide in from the left
            const int visible = std::min(cw, area);
            const int offset = int(std::min<qint64>(ms / step, visible)) - visible;
            for (int x = 0; x < area; ++x)
                for (int y = 0; y < h; ++y) put(x, y, x - offset, y);
        } else {
            // These lengths must equal those of pageEntrySteps(), from which the length of the
            // row's turn is reckoned.
            const qint64 entry = effect == 0 || effect == 1 ? h * step
                                 : effect == 6              ? kSnowSteps * step
                                 : effect == 7              ? (area / 2 + 1) * step
                                                            : 0;
            const qint64 pageMs = entry + kHoldMs;
            const int pages = std::max(1, (cw + area - 1) / area);
            const int page = int(std::min<qint64>(ms / pageMs, pages - 1));
            // The count goes on growing during the hold, so each effect below must leave the page
            // complete for any larger s.
            const qint64 s = (ms - page * pageMs) / std::max<qint64>(step, 1);
            const int base = page * area;
            for (int x = 0; x < area; ++x) {
                for (int y = 0; y < h; ++y) {
                    switch (effect) {
                    case kEffectMoveUp:
                        put(x, y, base + x, y - int(std::max<qint64>(0, h - s)));
                        break;  // rises from below
                    case kEffectMoveDown:
                        put(x, y, base + x, y + int(std::max<qint64>(0, h - s)));
                        break;  // drops from above
                    case kEffectSnow:
                        if (snowStep(x, y) < s) put(x, y, base + x, y);
                        break;
                    case kEffectSplit:
                        // Opens from the middle outwards: with 96 columns, step 10 shows columns
                        // 38 to 58. Doubling both sides avoids half columns when the width is odd.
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
        const int ox = place == OverlayPlace::Left    ? 0
                       : place == OverlayPlace::Right ? m_width - ow
                                                      : (m_width - ow) / 2;
        // Dark dots are written too, so content does not shine through the gaps in the overlay.
        for (int x = 0; x < ow; ++x)
            for (int y = 0; y < h && y < over.lines(); ++y) frame.dots.set(ox + x, y, over.lit(x, y));
    }

    if (attributes.flag2) {  // the marching border
        // Two dots lit and two dark, moving one dot to the left and upwards every 100 ms. It is
        // drawn last and so covers the edge dots of content and overlay.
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

QImage paintSignFrame(const SignFrame& frame, const DotStyle& style)
{
    DotStyle dimmed = style;
    // Only the lit colour is dimmed, towards the dark one: at strength 0.2 a channel of 255 over
    // 30 becomes 75. The lower bound keeps lit dots distinguishable at brightness 0.
    const double k = std::clamp(frame.strength, 0.2, 1.0);
    auto mix = [k](int lit, int dark) { return int(dark + (lit - dark) * k); };
    dimmed.lit = qRgb(mix(qRed(style.lit), qRed(style.dark)), mix(qGreen(style.lit), qGreen(style.dark)),
                      mix(qBlue(style.lit), qBlue(style.dark)));
    return paintDotGrid(frame.dots, dimmed);
}
