/*
 * Fills the port list from two sources, the system's serial devices and the links in the simulated
 * displays' folder, then picks an entry and stores it. The chosen path, not its index, goes into
 * the profile; handed back as rememberedPath, it lets SelectPortIndex find the same port after the
 * list has changed.
 */
#include "link/PortDiscovery.h"

#include "app/Catalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <unistd.h>

QString SimulatedDisplaysFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) return runtime + QStringLiteral("/lucebox/ports");
    return QStringLiteral("/tmp/lucebox-%1/ports").arg(::getuid());
}

int CComPortList::Enumerate()
{
    m_entries.clear();
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString description = info.description().trimmed();
        const QString name = description.isEmpty() ? QStringLiteral("[%1]").arg(info.portName())
                                                   : QStringLiteral("%1 (%2)").arg(description, info.portName());
        m_entries.append({name, info.systemLocation()});
    }
    const QDir folder(SimulatedDisplaysFolder());
    // A link to a pseudo-terminal leads to a device file, which QDir::Files alone would leave out;
    // QDir::System lets it through.
    for (const QFileInfo& link : folder.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!link.isSymLink() || !QFileInfo::exists(link.symLinkTarget())) continue;
        m_entries.append({link.fileName(), link.absoluteFilePath()});
    }
    return int(m_entries.size());
}

int SelectPortIndex(const QList<ComPortEntry>& entries, const QString& rememberedPath)
{
    if (entries.isEmpty()) return -1;
    for (int i = 0; i < entries.size(); ++i)
        if (!rememberedPath.isEmpty() && entries[i].path == rememberedPath) return i;
    return 0;
}

QString StorePortChoice(const QList<ComPortEntry>& entries, int index)
{
    // An index outside the list, such as the -1 SelectPortIndex gives for an empty one, stores "0"
    // but returns an empty path.
    const QString path = index >= 0 && index < entries.size() ? entries[index].path : QString();
    WriteProfileText(QStringLiteral("CONFIGURATION"), QStringLiteral("SERIAL_PORT"),
                     path.isEmpty() ? QStringLiteral("0") : path);
    return path;
}
