#include "desktop/DotMatrixPreview.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

// One program-wide colon phase for the blinking clocks, flipped at every drawing.
bool g_colonPhase = false;

}  // namespace

DotMatrixPreview::DotMatrixPreview(const Configuration& configuration, QWidget* parent)
    : QWidget(parent), m_clock([] { return QDateTime::currentDateTime(); })
{
    const DotStyle colours = dotStyleFor(configuration);
    m_background = colours.background;
    m_dark = colours.dark;
    m_light = colours.lit;
    m_threshold = configuration.brightnessThreshold;
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &DotMatrixPreview::onTimer);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // At its least two pixels a dot; a wider window gives it larger dots, and the height for them.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int DotMatrixPreview::pitchFor(int width) const
{
    // As many columns as the window shows at its first size stay in view however large it grows.
    return std::max(2, (width + 1) / kShownColumns);
}

int DotMatrixPreview::heightAt(int pitch, int lines)
{
    return pitch * lines - pitch / 2;  // the last line's dots without the gap below them
}

int DotMatrixPreview::lines() const { return m_content.pixelHeight == 12 ? 12 : 16; }

int DotMatrixPreview::pitch() const
{
    // The width's pitch, as far as the height holds every line of it.
    int step = pitchFor(width());
    while (step > 2 && heightAt(step, lines()) > height()) --step;
    return step;
}

bool DotMatrixPreview::hasHeightForWidth() const { return true; }

int DotMatrixPreview::heightForWidth(int width) const { return heightAt(pitchFor(width), lines()); }

QSize DotMatrixPreview::sizeHint() const { return QSize(minimumWidth(), heightForWidth(minimumWidth())); }

void DotMatrixPreview::invalidate()
{
    if (isVisible()) update();
}

void DotMatrixPreview::setContent(int type, const QString& text)
{
    if (m_content.pixelHeight == -1 && type == kContentText) return;
    if (type == m_content.contentType && text == m_content.content) return;
    m_content.contentType = type;
    m_content.content = text;
    invalidate();
}

void DotMatrixPreview::setAsSent(const QImage& band)
{
    if (band.isNull() && m_content.asSent.isNull()) return;
    m_content.asSent = band;
    invalidate();
}

void DotMatrixPreview::setPictureFolder(const QString& folder)
{
    if (folder == m_content.pictureFolder) return;
    m_content.pictureFolder = folder;
    if (m_content.contentType == kContentImage) invalidate();
}

void DotMatrixPreview::setFontSpec(const QString& faceName, std::uint16_t weight)
{
    if (faceName == m_content.faceName && weight == m_content.weight) return;
    m_content.faceName = faceName;
    m_content.weight = weight;
    invalidate();
}

void DotMatrixPreview::setOverlay(int index)
{
    if (index == m_content.overlay) return;
    m_content.overlay = index;
    if (!isVisible()) return;
    invalidate();
    if (isClockOverlay(index)) {
        if (!m_timer.isActive()) m_timer.start();
    } else {
        m_timer.stop();
    }
}

void DotMatrixPreview::setRotation(int degrees, bool force)
{
    if (degrees == m_content.rotation && !force) return;
    m_content.rotation = degrees;
    if (m_content.contentType == kContentText) invalidate();
}

void DotMatrixPreview::setPixelHeight(int h, bool force)
{
    if (h == -1 || (h == m_content.pixelHeight && !force)) return;
    m_content.pixelHeight = h;
    invalidate();
    setMinimumHeight(heightAt(2, h));
    updateGeometry();
}

void DotMatrixPreview::onTimer()
{
    // The strip that the clock overlay can cover: 8 x pixel height dots, taken at the first tick.
    if (m_stripDots == 0) m_stripDots = 8 * std::max(m_content.pixelHeight, 12);
    const int strip = m_stripDots * pitch();
    const OverlayPlace place = decodeOverlay(m_content.overlay).place;
    const int x = place == OverlayPlace::Left    ? 0
                  : place == OverlayPlace::Right ? width() - strip
                                                 : (width() - strip) / 2;
    update(QRect(x, 0, strip, height()));
}

DotGrid DotMatrixPreview::renderDots()
{
    const int cols = (width() + 1) / pitch();
    return renderPreviewRow(m_content, cols, m_logo ? *m_logo : LogoImages(), m_clock(), m_threshold, g_colonPhase);
}

void DotMatrixPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_content.contentType == kContentText && m_content.pixelHeight == -1) return;
    QImage frame(width(), height(), QImage::Format_RGB32);
    frame.fill(m_background);
    if (m_content.pixelHeight != -1) {
        // Whole dots: a square of half the pitch (rounded up) at every pitch pixels.
        const int step = pitch(), size = step - step / 2;
        const DotGrid dots = renderDots();
        for (int y = 0; y < dots.lines() && step * y < frame.height(); ++y) {
            for (int dy = 0; dy < size && step * y + dy < frame.height(); ++dy) {
                QRgb* line = reinterpret_cast<QRgb*>(frame.scanLine(step * y + dy));
                for (int x = 0; x < dots.columns() && step * x < frame.width(); ++x) {
                    const QRgb colour = dots.lit(x, y) ? m_light : m_dark;
                    for (int dx = 0; dx < size && step * x + dx < frame.width(); ++dx) line[step * x + dx] = colour;
                }
            }
        }
    }
    p.drawImage(0, 0, frame);
}
