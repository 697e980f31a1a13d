#pragma once
// FleetWindow (File > Fleet...): the signs that lucebox-agent serves, as the broker's retained
// messages tell them, live: each sign's picture (the agent's preview), its site online or offline
// and since when, how it stands (the same, behind, failed with the reason), the schedule entry in
// force, the clock last set, its groups; a filter for the signs with a problem and a summary.
// The open project is published from here to the selected signs or to a group, and the rows and
// the status line follow as the states come back. Built on core/fleet; the broker's failures are
// said with the library's reason, and the client tries again with its own back-off.
#include "core/fleet/FleetTopics.h"
#include "core/fleet/MqttClient.h"
#include "core/settings/Catalogue.h"
#include "core/settings/Configuration.h"
#include "desktop/BrokerPassword.h"

#include <QMainWindow>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class FleetTableModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QSpinBox;
class QTableView;

class FleetWindow : public QMainWindow {
    Q_OBJECT
public:
    // The open project's code.bin, as export writes it, or false with why.
    using ProjectCode = std::function<bool(QByteArray& code, UserMessage* why)>;

    FleetWindow(const QString& language, const Configuration& configuration, const QString& brokerUrl,
                ProjectCode projectCode, QWidget* parent = nullptr);
    ~FleetWindow() override;

    // Connects (the window says how it goes); with a user set, the password is the keyring's or
    // asked. A password the broker refuses is forgotten and the client stops: Connect asks anew.
    void connectToBroker();
    // Publishes the open project to the selected signs, or to the group named.
    void publish();
    // Publishes the text of the text field to the same signs: kept, or as a notification for
    // the seconds set.
    void publishText();

    // Asks for the password of the broker's user when the keyring keeps none.
    PasswordPrompt askPassword;

    QTableView* table() const { return m_table; }
    FleetTableModel* model() const { return m_model; }
    QLabel* statusLine() const { return m_status; }
    QLabel* summaryLine() const { return m_summary; }
    QCheckBox* problemsOnly() const { return m_problemsOnly; }
    QLineEdit* groupField() const { return m_group; }
    QPushButton* publishButton() const { return m_publish; }
    QPushButton* connectButton() const { return m_connect; }
    QLineEdit* textField() const { return m_text; }
    QSpinBox* noticeSeconds() const { return m_seconds; }

private:
    QString text(const char* key) const;
    void say(const UserMessage& message);
    void onUpdated();
    // The signs the publish buttons mean (SITE/SIGN), or the group; false with the reason said.
    bool targets(QStringList& keys, QString& group);

    QString m_language;
    Configuration m_configuration;
    QString m_brokerUrl;
    ProjectCode m_projectCode;
    std::unique_ptr<MqttClient> m_mqtt;
    FleetTopics m_topics;
    FleetTableModel* m_model = nullptr;
    QSortFilterProxyModel* m_filter = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_status = nullptr;
    QCheckBox* m_problemsOnly = nullptr;
    QLineEdit* m_group = nullptr;
    QPushButton* m_publish = nullptr;
    QPushButton* m_connect = nullptr;
    QLineEdit* m_text = nullptr;
    QSpinBox* m_seconds = nullptr;
    bool m_connected = false;
    // The last publication: the signs it went to (or its group) and the image's SHA-256.
    QSet<QString> m_publishedTo;
    QString m_publishedGroup;
    QString m_publishedSha;
};

// File > Broker...: the broker's address, user and certificate authority, kept in Settings.ini,
// and the user's password, kept in the desktop's keyring (the field is off, saying why, when no
// keyring runs). False when the user cancels.
class SettingsStore;
bool editBrokerSettings(QWidget* parent, const QString& language, SettingsStore& settings);
