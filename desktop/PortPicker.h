#pragma once
// PortPicker: the window's port list. Present ports as the discovery lists them, the remembered
// sign while it is away ("NAME (not connected)", chosen again the moment it is back), and "Add a
// network sign..." at the end; an added network sign is removed again from the list's menu. Only
// the user's choice in the list writes SERIAL_PORT; arrivals and removals of ports refresh the list.
#include "core/link/LinkTarget.h"
#include "core/settings/SettingsStore.h"

#include <QObject>

#include <functional>

class PortWatcher;
class QComboBox;
class QWidget;

class PortPicker : public QObject {
    Q_OBJECT
public:
    // Drives list (the form lays it out); writes go through settings.
    PortPicker(QComboBox* list, SettingsStore& settings, QWidget* dialogParent);

    // Looks through the ports again (the first call also starts watching for changes).
    void refresh();
    // The user's choice of the entry at index: remembered at once, or a network sign to add.
    void choose(int index);
    // The list's own words (an absent sign, adding a network sign) in the language.
    void setLanguage(const QString& section);
    // The chosen port with the configuration's line settings; an absent remembered sign is tried
    // all the same (and says so).
    LinkTarget target() const;

    // Removes an added network sign (NETWORK_SIGNS); when it was the chosen port, none is chosen.
    void removeNetworkSign(const QString& address);

    // Asks for a network sign's address, offering what the user typed before (tests give one);
    // "" when the user cancels.
    std::function<QString(const QString& typedBefore)> askNetworkAddress;

signals:
    void warning(const UserMessage& message);
    // A choice could not be written to the settings file (the system's reason).
    void settingNotStored(const UserMessage& why);

private:
    void addNetworkSign();
    void showMenu(const QPoint& at);
    void relabel();
    QString text(MessageKey key, const QStringList& arguments = {}) const;

    QComboBox* m_list;
    SettingsStore& m_settings;
    QWidget* m_dialogParent;
    PortWatcher* m_watcher = nullptr;
    QString m_chosen;  // the remembered port (SERIAL_PORT); "" none
    QString m_language;
};
