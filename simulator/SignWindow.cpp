/*
 * Shows the peer's memory as a moving picture. The window works on its own copy of the memory,
 * renewed on each memoryChanged; advance asks the animator for the frame of the moment, requests a
 * repaint if it differs from the last, and sets the timer for the next possible change. paintEvent
 * draws the stored frame and works out no animation itself.
 */
#include "simulator/SignWindow.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kPitch = 6;
constexpr int kDot = 5;
constexpr int kMargin = 12;
}  // namespace

SignWindow::SignWindow(DisplayPeer& peer, SignAnimator animator, const Configuration& configuration, QWidget* parent)
    : QWidget(parent), m_peer(peer), m_animator(animator), m_style(dotStyleFor(configuration, kPitch, kDot))
{
    setWindowTitle(QStringLiteral("%1 - %2").arg(
        peer.displayName().isEmpty() ? QStringLiteral("Lucebox Display") : peer.displayName(), peer.devicePath()));
    auto* layout = new QVBoxLayout(this);
    // The top margin keeps 12 + 16 x 6 + 12 = 120 pixels free for the painted sign, so the label
    // sits below it, even when the sign has only 12 lines.
    layout->setContentsMargins(kMargin, kMargin + 16 * kPitch + kMargin, kMargin, kMargin);
    m_status = new QLabel(this);
    m_status->setAccessibleName(QStringLiteral("Sign state"));
    m_status->setStyleSheet(QStringLiteral("color: #a0d0a0;"));
    layout->addWidget(m_status);
    setAccessibleName(QStringLiteral("Simulated sign"));
    // The picture is worked out when it can change, and drawn only when it did.
    m_tick.setSingleShot(true);
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, &SignWindow::advance);
    connect(&m_peer, &DisplayPeer::memoryChanged, this, [this] {
        // The copy comes first, as both calls below read it.
        m_memory = m_peer.memory();
        updateStatus();
        advance();
    });
    m_memory = m_peer.memory();
    updateStatus();
    advance();
}

QSize SignWindow::sizeHint() const
{
    // A sign 96 dots wide asks for 600 x 172 pixels; the last 40 leave room for the status line.
    return QSize(m_animator.width() * kPitch + 2 * kMargin, 16 * kPitch + 3 * kMargin + 40);
}

void SignWindow::advance()
{
    const qint64 now = m_peer.nowMs();
    const qint64 elapsed = now - m_peer.lastChangeMs();
    const QDateTime clock = m_memory.clockAt(now);
    SignFrame frame = m_animator.frameAt(m_memory, elapsed, clock);
    // The row number is not compared: two rows with the same dots and strength look alike and need
    // no repaint.
    if (!(frame.dots == m_frame.dots) || frame.strength != m_frame.strength) {
        m_frame = std::move(frame);
        ++m_paints;
        update();
    }
    const qint64 next = m_animator.nextChangeMs(m_memory, elapsed, clock);
    // Starting the timer again replaces a wait still running. The cap of a minute keeps the value
    // within int; waking early only works out the frame again. At -1 no new wait is set, and a
    // memory change calls advance.
    if (next >= 0) m_tick.start(int(std::min<qint64>(next, 60000)));
}

void SignWindow::updateStatus()
{
    m_status->setText(QStringLiteral("%1    %2 lines, brightness %3    downloads: %4")
                          .arg(m_peer.devicePath())
                          .arg(m_memory.pixelHeight)
                          .arg(m_memory.brightness)
                          .arg(m_memory.downloads));
}

void SignWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(m_style.background));
    // A frame without columns gets a grid of the sign's size, so the sign keeps its place in the
    // window.
    if (m_frame.dots.columns() == 0) m_frame.dots = DotGrid(m_animator.width(), m_memory.pixelHeight);
    p.drawImage(kMargin, kMargin, paintSignFrame(m_frame, m_style));
}
