#pragma once
// The settings file of a process: its configuration, read once when the store is made and
// handed down from there, and every write the program makes to the file (the chosen port, the
// network signs, the interface language). Each write changes only its own line; a value the
// file cannot take still holds for the rest of the run, and why is SETTING_NOT_STORED with the
// reason. Those who show a setting hear of a new
// value through changed(). Catalogue texts are looked up at each use
// (Catalogue.h), not kept here.
#include "core/settings/Catalogue.h"
#include "core/settings/Configuration.h"

#include <QObject>
#include <QString>

class SettingsStore : public QObject {
    Q_OBJECT
public:
    // The file settingsPath() names.
    explicit SettingsStore(QObject* parent = nullptr);

    const QString& path() const { return m_path; }
    const Configuration& configuration() const { return m_configuration; }

    // SERIAL_PORT: the port the user chose ("" stores "no port").
    bool storePortChoice(const QString& port, UserMessage* why = nullptr);
    // NETWORK_SIGNS: the addresses of the network signs added in the window.
    bool storeNetworkSigns(const QStringList& addresses, UserMessage* why = nullptr);
    // BROKER, BROKER_USER, BROKER_CA_FILE: the fleet's broker as File > Broker sets it.
    bool storeBroker(const QString& url, const QString& user, const QString& caFile, UserMessage* why = nullptr);
    // LANGUAGE_INDEX: the interface language, from 0.
    bool storeLanguageIndex(int index, UserMessage* why = nullptr);

signals:
    // The setting key has a new value (the configuration holds it).
    void changed(const QString& key);

private:
    bool store(const QString& section, const QString& key, const QString& value, UserMessage* why);

    QString m_path;
    Configuration m_configuration;
};
