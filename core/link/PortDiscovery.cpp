/*
 * Builds the list of ports to choose from and finds names for them. PortList::enumerate() collects
 * registered displays, serial devices and the stored network signs into m_entries, and
 * selectPortIndex() looks a remembered path up in such a list. The naming functions work from a
 * path alone; describePort() scans the devices only when the path itself does not give the name.
 */
#include "core/link/PortDiscovery.h"

#include "core/link/NetworkAddress.h"

#include <QFileInfo>
#include <QSerialPortInfo>

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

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

PortEntry entryOf(const QSerialPortInfo& info)
{
    // Gives "USB Serial (ttyUSB0)" with a description and "[ttyUSB0]" without one.
    const QString description = info.description().trimmed();
    const QString name = description.isEmpty() ? QStringLiteral("[%1]").arg(info.portName())
                                               : QStringLiteral("%1 (%2)").arg(description, info.portName());
    return {name, info.systemLocation(), info.hasVendorIdentifier() ? PortEntry::Usb : PortEntry::Serial};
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
    // One scan yields both kinds, but the network signs go between them, so they are gathered
    // apart.
    QList<PortEntry> usb, serial;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        // The name is tested first so that other devices are not opened merely to be listed.
        if (info.portName().startsWith(QLatin1String("ttyS")) &&
            isPlaceholderUart(info.portName(), uartTypeOf(info.systemLocation())))
            continue;
        const PortEntry e = entryOf(info);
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
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        if (port.systemLocation() == path) return entryOf(port).displayName;
    return path;
}
