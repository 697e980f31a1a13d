#pragma once
// The settings file of a process: its configuration, read once when the store is made and
// handed down from there, and every write the program makes to the file (the chosen port, the
// network signs, the interface language). Each write changes only its own line; a value the
// file cannot take still holds for the rest of the run. Those who show a setting hear of a new
// value through changed(). Catalogue texts are looked up at each use
// (Catalogue.h), not kept here.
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
    bool storePortChoice(const QString& port, QString* reason = nullptr);
    // NETWORK_SIGNS: the addresses of the network signs added in the window.
    bool storeNetworkSigns(const QStringList& addresses, QString* reason = nullptr);
    // LANGUAGE_INDEX: the interface language, from 0.
    bool storeLanguageIndex(int index, QString* reason = nullptr);

signals:
    // The setting key has a new value (the configuration holds it).
    void changed(const QString& key);

private:
    bool store(const QString& section, const QString& key, const QString& value, QString* reason);

    QString m_path;
    Configuration m_configuration;
};
