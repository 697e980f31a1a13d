/*
 * Routes the program's setting writes through store, which edits the file and then emits changed.
 * The path is fixed at construction, so a later override does not move an existing store.
 */
#include "core/settings/SettingsStore.h"

#include "core/settings/IniFile.h"
#include "core/settings/SettingsPath.h"

SettingsStore::SettingsStore(QObject* parent)
    : QObject(parent), m_path(settingsPath()), m_configuration(Configuration::read())
{}

bool SettingsStore::store(const QString& section, const QString& key, const QString& value, QString* reason)
{
    const bool stored = IniFile(m_path).writeString(section, key, value, reason);
    // Emitted even when the write failed, because the value in memory may have changed all the
    // same.
    emit changed(key);
    return stored;
}

bool SettingsStore::storePortChoice(const QString& port, QString* reason)
{
    // Set before store, so that slots called directly by changed already read the new port.
    m_configuration.serialPort = port;
    return store(QString::fromLatin1(kConfigurationSection), QString::fromLatin1(kSerialPortKey),
                 port.isEmpty() ? QString::fromLatin1(kNoPort) : port, reason);
}

bool SettingsStore::storeNetworkSigns(const QStringList& addresses, QString* reason)
{
    m_configuration.networkSigns = addresses;
    return store(QString::fromLatin1(kConfigurationSection), QString::fromLatin1(kNetworkSignsKey),
                 addresses.join(u' '), reason);
}

bool SettingsStore::storeLanguageIndex(int index, QString* reason)
{
    return store(QStringLiteral("LANGUAGE"), QStringLiteral("LANGUAGE_INDEX"), QString::number(index), reason);
}
