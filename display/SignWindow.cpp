/*
 * A timer asks the animator for the current frame about thirty times a second and repaints the
 * dots from it. The status label goes its own way: it is rewritten only when the peer reports a
 * change of memory.
 */
#include "display/SignWindow.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kPitch = 6;
constexpr int kDot = 5;
constexpr int kMargin = 12;
}  // namespace

SignWindow::SignWindow(DisplayPeer& peer, SignAnimator animator, QWidget* parent)
    : QWidget(parent), m_peer(peer), m_animator(animator), m_style(DotStyleFromSettings(kPitch, kDot))
{
    setWindowTitle(QStringLiteral("%1 - %2").arg(
        peer.displayName().isEmpty() ? QStringLiteral("Lucebox Display") : peer.displayName(), peer.devicePath()));
    auto* layout = new QVBoxLayout(this);
    // The top margin keeps the label below the painted dots: 12 + 16 * 6 + 12 = 120 pixels, room
    // for 16 rows even when the sign has fewer.
    layout->setContentsMargins(kMargin, kMargin + 16 * kPitch + kMargin, kMargin, kMargin);
    m_status = new QLabel(this);
    m_status->setAccessibleName(QStringLiteral("Sign state"));
    m_status->setStyleSheet(QStringLiteral("color: #a0d0a0;"));
    layout->addWidget(m_status);
    setAccessibleName(QStringLiteral("Simulated sign"));
    connect(&m_tick, &QTimer::timeout, this, [this] {
        const qint64 now = m_peer.nowMs();
        // The animator gets the time since the last change, not the time of day, so new content
        // plays from its beginning.
        m_frame = m_animator.frameAt(m_peer.memory(), now - m_peer.lastChangeMs(), m_peer.memory().clockAt(now));
        update();
    });
    connect(&m_peer, &DisplayPeer::memoryChanged, this, &SignWindow::updateStatus);
    m_tick.start(33);
    // The signal only tells of later changes, so the first text is set here.
    updateStatus();
}

QSize SignWindow::sizeHint() const
{
    return QSize(m_animator.width() * kPitch + 2 * kMargin, 16 * kPitch + 3 * kMargin + 40);
}

void SignWindow::updateStatus()
{
    const SignMemory& m = m_peer.memory();
    m_status->setText(QStringLiteral("%1    %2 lines, brightness %3    downloads: %4")
                          .arg(m_peer.devicePath())
                          .arg(m.pixelHeight)
                          .arg(m.brightness)
                          .arg(m.downloads));
}

void SignWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(m_style.background));
    // Until the first tick there is no frame; an empty grid of the sign's size is painted instead.
    if (m_frame.dots.columns() == 0) m_frame.dots = DotGrid(m_animator.width(), m_peer.memory().pixelHeight);
    p.drawImage(kMargin, kMargin, PaintSignFrame(m_frame, m_style));
}
