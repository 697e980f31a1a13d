/*
 * Funnels udev events and changes in the displays' folder into one settle timer, whose timeout is
 * the portsChanged signal. Without a working monitor, a two-second poll compares port paths
 * instead and emits directly. The signal carries no list, so receivers must enumerate again.
 */
#include "core/link/PortWatcher.h"

#include "core/link/PortDiscovery.h"

#include <QDir>
#include <QSocketNotifier>

#include <libudev.h>

PortWatcher::PortWatcher(QObject* parent) : QObject(parent)
{
    m_settle.setSingleShot(true);
    // Each start() restarts the countdown: events at 0 and 150 ms give one signal at about 350 ms.
    m_settle.setInterval(200);
    connect(&m_settle, &QTimer::timeout, this, &PortWatcher::portsChanged);

    m_udev = udev_new();
    if (m_udev) m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (m_monitor && (udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "tty", nullptr) < 0 ||
                      udev_monitor_enable_receiving(m_monitor) < 0)) {
        // Resetting the pointer to null is what selects polling below.
        udev_monitor_unref(m_monitor);
        m_monitor = nullptr;
    }
    if (m_monitor) {
        m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &PortWatcher::onUdevReadable);
    } else {
        // The baseline keeps the first poll from announcing ports already present.
        m_last = snapshot();
        connect(&m_pollTimer, &QTimer::timeout, this, &PortWatcher::poll);
        m_pollTimer.start(2000);
    }

    // The displays' folder is watched only when it can be trusted (prepareRegistrationFolder).
    if (!prepareRegistrationFolder()) m_folderWatch.addPath(simulatedDisplaysFolder());
    connect(&m_folderWatch, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
}

PortWatcher::~PortWatcher()
{
    // Deleted here because QObject would delete this child only after the monitor's descriptor is
    // gone.
    delete m_notifier;
    if (m_monitor) udev_monitor_unref(m_monitor);
    if (m_udev) udev_unref(m_udev);
}

void PortWatcher::onUdevReadable()
{
    // Receiving drains the socket; an unread event would keep the notifier firing.
    if (udev_device* device = udev_monitor_receive_device(m_monitor)) {
        udev_device_unref(device);
        m_settle.start();
    }
}

QStringList PortWatcher::snapshot() const
{
    PortList list;
    list.enumerate();
    QStringList paths;
    for (const PortEntry& e : list.entries()) paths << e.path;
    return paths;
}

void PortWatcher::poll()
{
    const QStringList now = snapshot();
    if (now == m_last) return;
    m_last = now;
    emit portsChanged();
}
