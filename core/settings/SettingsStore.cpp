/*
 * Holds the configuration read at construction and sends each setting through one private write
 * function, which also announces it. The port, network signs and broker go into memory first and
 * then to the file, so a failed write still leaves the new value in use.
 */
#include "core/settings/SettingsStore.h"

#include "core/settings/FileMessages.h"
#include "core/settings/IniFile.h"
#include "core/settings/SettingsPath.h"

SettingsStore::SettingsStore(QObject* parent)
    : QObject(parent), m_path(settingsPath()), m_configuration(Configuration::read())
{}

// changed() goes out even when the write failed, because the value in memory is new all the same.
// Callers must therefore update m_configuration before calling this, or a directly connected
// listener would read the old value.
bool SettingsStore::store(const QString& section, const QString& key, const QString& value, UserMessage* why)
{
    FileFault fault;
    const bool stored = IniFile(m_path).writeString(section, key, value, &fault);
    if (!stored && why) *why = fileMessage(MessageKey::SettingNotStored, {m_path}, fault);
    emit changed(key);
    return stored;
}

bool SettingsStore::storePortChoice(const QString& port, UserMessage* why)
{
    m_configuration.serialPort = port;
    return store(QString::fromLatin1(kConfigurationSection), QString::fromLatin1(kSerialPortKey),
                 port.isEmpty() ? QString::fromLatin1(kNoPort) : port, why);
}

bool SettingsStore::storeNetworkSigns(const QStringList& addresses, UserMessage* why)
{
    m_configuration.networkSigns = addresses;
    return store(QString::fromLatin1(kConfigurationSection), QString::fromLatin1(kNetworkSignsKey),
                 addresses.join(u' '), why);
}

bool SettingsStore::storeBroker(const QString& url, const QString& user, const QString& caFile, UserMessage* why)
{
    // All three fields are set before the first write: a listener told of the first key can
    // already read the matching user and CA file.
    m_configuration.broker = url;
    m_configuration.brokerUser = user;
    m_configuration.brokerCaFile = caFile;
    const QString section = QString::fromLatin1(kConfigurationSection);
    return store(section, QString::fromLatin1(kBrokerKey), url, why) &&
           store(section, QString::fromLatin1(kBrokerUserKey), user, why) &&
           store(section, QString::fromLatin1(kBrokerCaFileKey), caFile, why);
}

bool SettingsStore::storeLanguageIndex(int index, UserMessage* why)
{
    return store(QStringLiteral("LANGUAGE"), QStringLiteral("LANGUAGE_INDEX"), QString::number(index), why);
}
