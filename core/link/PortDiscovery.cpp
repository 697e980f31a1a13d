#include "core/link/PortDiscovery.h"

#include "core/link/NetworkAddress.h"

#include <QFileInfo>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <libudev.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// The kernel's UART type of a serial device, or -1 when it cannot be asked.
int uartTypeOf(const QString& devicePath)
{
    // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the port
    // from becoming the controlling terminal.
    const int fd = ::open(QFile::encodeName(devicePath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct serial_struct serial = {};
    // A failure gives -1, which differs from PORT_UNKNOWN, so a port that cannot be asked stays in
    // the list.
    const int type = ::ioctl(fd, TIOCGSERIAL, &serial) == 0 ? serial.type : -1;
    ::close(fd);
    return type;
}

// A serial device as the system describes it: its node, its kernel name, the adapter's model
// (udev's, "_" read as spaces) and whether it is on USB (a vendor identifier).
struct SerialDevice {
    QString path;
    QString portName;
    QString description;
    bool usb = false;
};

QString propertyOf(udev_device* device, const char* name)
{
    return QString::fromLatin1(::udev_device_get_property_value(device, name));
}

// The kernel's terminal devices (/sys/class/tty) that have hardware behind them (a device link),
// and its virtual serial lines that stand for some (Bluetooth's rfcomm, tty0tty's null modems);
// consoles and pseudo-terminals are left out. Only those are looked up in udev: a lookup walks
// the device's whole path safely, a few dozen system calls, and most terminals are virtual.
QStringList serialDeviceNames()
{
    QStringList names;
    const int classes = ::open("/sys/class/tty", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (classes < 0) return names;
    DIR* listing = ::fdopendir(classes);
    if (!listing) {
        ::close(classes);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith('.')) continue;
        const bool hardware = ::faccessat(classes, (name + "/device").constData(), F_OK, AT_SYMLINK_NOFOLLOW) == 0;
        if (hardware || name.startsWith("rfcomm") || name.startsWith("tnt")) names << QString::fromLocal8Bit(name);
    }
    ::closedir(listing);
    return names;
}

QList<SerialDevice> serialDevices()
{
    QList<SerialDevice> devices;
    const QStringList names = serialDeviceNames();
    if (names.isEmpty()) return devices;
    const std::unique_ptr<udev, decltype(&::udev_unref)> context(::udev_new(), ::udev_unref);
    if (!context) return devices;
    QList<std::pair<QByteArray, SerialDevice>> bySysfsPath;
    for (const QString& name : names) {
        const std::unique_ptr<udev_device, decltype(&::udev_device_unref)> device(
            ::udev_device_new_from_subsystem_sysname(context.get(), "tty", name.toLocal8Bit().constData()),
            ::udev_device_unref);
        if (!device || !::udev_device_get_devnode(device.get())) continue;
        SerialDevice d;
        d.path = QString::fromLocal8Bit(::udev_device_get_devnode(device.get()));
        d.portName = name;
        if (::udev_device_get_parent(device.get())) {
            d.description = propertyOf(device.get(), "ID_MODEL").replace(u'_', u' ').trimmed();
            bool hex = false;
            propertyOf(device.get(), "ID_VENDOR_ID").toUShort(&hex, 16);
            d.usb = hex;
        }
        bySysfsPath.append({QByteArray(::udev_device_get_syspath(device.get())), d});
    }
    // In the order udev lists them: by their paths in the system, so by bus.
    std::sort(bySysfsPath.begin(), bySysfsPath.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [sysfsPath, device] : bySysfsPath) devices.append(device);
    return devices;
}

PortEntry entryOf(const SerialDevice& device)
{
    const QString name = device.description.isEmpty()
                             ? QStringLiteral("[%1]").arg(device.portName)
                             : QStringLiteral("%1 (%2)").arg(device.description, device.portName);
    return {name, device.path, device.usb ? PortEntry::Usb : PortEntry::Serial};
}

}  // namespace

bool isPlaceholderUart(const QString& portName, int uartType)
{
    return portName.startsWith(QLatin1String("ttyS")) && uartType == PORT_UNKNOWN;
}

int PortList::enumerate()
{
    m_entries.clear();
    for (const RegisteredDisplay& d : registeredDisplays())
        m_entries.append({d.name, d.linkPath, PortEntry::Simulated});
    QList<PortEntry> usb, serial;
    for (const SerialDevice& device : serialDevices()) {
        if (device.portName.startsWith(QLatin1String("ttyS")) &&
            isPlaceholderUart(device.portName, uartTypeOf(device.path)))
            continue;
        const PortEntry e = entryOf(device);
        (e.kind == PortEntry::Usb ? usb : serial).append(e);
    }
    m_entries += usb;
    for (const QString& address : m_networkSigns)
        if (isNetworkAddress(address)) m_entries.append({address, address, PortEntry::Network});
    m_entries += serial;
    return int(m_entries.size());
}

int selectPortIndex(const QList<PortEntry>& entries, const QString& rememberedPath)
{
    if (entries.isEmpty()) return -1;
    if (rememberedPath.isEmpty()) return 0;
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].path == rememberedPath) return i;
    return -1;
}

QString portNameWithoutScan(const QString& path)
{
    // A display's registration is named by its display name, also while it is away.
    const QFileInfo info(path);
    // Compares the folder only, so the name is found even when the link no longer exists.
    if (!path.isEmpty() && info.absolutePath() == simulatedDisplaysFolder()) return info.fileName();
    return path;
}

QString describePort(const QString& path)
{
    if (path.isEmpty() || isNetworkAddress(path)) return path;
    if (QFileInfo(path).absolutePath() == simulatedDisplaysFolder()) return portNameWithoutScan(path);
    for (const SerialDevice& device : serialDevices())
        if (device.path == path) return entryOf(device).displayName;
    return path;
}
