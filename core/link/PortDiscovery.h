#pragma once
// The ports a user can choose: the simulated displays that have registered themselves, the USB
// serial adapters, the signs on the network the user has added, and the other serial devices,
// in that order. Legacy on-board ports that the kernel lists without hardware behind them (a
// UART of unknown type) are left out. Also the rule that picks the entry to select, and the
// storing of the user's choice in SERIAL_PORT.
#include "core/link/DisplayRegistry.h"

#include <QList>
#include <QString>
#include <QStringList>

struct PortEntry {
    enum Kind { Simulated, Usb, Network, Serial };

    QString displayName;  // what the port list shows
    QString path;         // what is opened and stored in SERIAL_PORT: a device path or an address
    Kind kind = Serial;

    bool operator==(const PortEntry&) const = default;
};

class PortList {
public:
    virtual ~PortList() = default;
    // The network signs to list (their addresses, as NETWORK_SIGNS keeps them).
    void setNetworkSigns(const QStringList& addresses) { m_networkSigns = addresses; }
    // Lists the ports now present. Returns the count.
    virtual int enumerate();
    const QList<PortEntry>& entries() const { return m_entries; }

protected:
    QList<PortEntry> m_entries;
    QStringList m_networkSigns;
};

// A serial device the kernel lists although nothing is behind it: a legacy ttyS port whose UART
// type the kernel reports as unknown.
bool isPlaceholderUart(const QString& portName, int uartType);

// The entry to select: the one whose path is the remembered port; with nothing remembered, the
// first entry; -1 when the list is empty or the remembered port is not in it (it is not replaced
// by another: the user's choice is kept until the user makes another).
int selectPortIndex(const QList<PortEntry>& entries, const QString& rememberedPath);

// A port's name without looking at the devices present: a registered display's name, or the
// path or address itself.
QString portNameWithoutScan(const QString& path);

// A port's name as the lists show it. A registered display's link and a network address name
// themselves; a serial device is looked up among the ports present (its description), or named
// by its path when it is not there.
QString describePort(const QString& path);
