#pragma once
// Tells when serial ports arrive or go: a udev monitor on the tty subsystem for adapters, a
// watch on the simulated displays' folder, and a timer poll where no udev monitor can be made.
#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

class QSocketNotifier;
struct udev;
struct udev_monitor;

class PortWatcher : public QObject {
    Q_OBJECT
public:
    explicit PortWatcher(QObject* parent = nullptr);
    ~PortWatcher() override;

signals:
    // Ports arrived or went (several changes in quick succession are told once).
    void portsChanged();

private:
    void onUdevReadable();
    void poll();
    QStringList snapshot() const;

    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    QFileSystemWatcher m_folderWatch;
    QTimer m_pollTimer;
    QTimer m_settle;
    QStringList m_last;
};
