#pragma once
// ScheduleDialog (File > Schedule...): a schedule as a table of entries, one a row (name,
// project with its chooser, days as toggles named in the language, window, dates, priority,
// urgency, default), added, removed and edited in place;
// opened from and saved to its JSON file; checked as `lucebox-cli schedule check` checks it; and
// "Show the sign at" a chosen moment draws what the sign shows then.
#include "core/fleet/MqttClient.h"
#include "core/schedule/Schedule.h"
#include "core/settings/Configuration.h"
#include "desktop/BrokerPassword.h"

#include <QDialog>
#include <QMessageBox>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QTableWidget;

class ScheduleDialog : public QDialog {
    Q_OBJECT
public:
    // Projects without a folder of their own are taken from folder (the open project's).
    ScheduleDialog(const QString& language, const QString& folder, const Configuration& configuration, QWidget* parent);

    // Opens a schedule file into the table; false with the faults listed when it cannot be read.
    bool load(const QString& path);
    // Writes the table as a schedule file.
    bool save(const QString& path);
    // The table as a schedule file's JSON.
    QByteArray toJson() const;
    // Checks the table; the faults (or that there is none) are listed.
    void check();
    // Draws what the sign shows at the moment of the time picker.
    void showAt();

    // Publishes the table (each entry's image with it) for SITE/SIGN or group/GROUP on the
    // broker, retained, for lucebox-agent to run; the outcome is said under the table.
    void publish(const QString& target);
    // The fleet's broker (File > Broker..., or lucebox --broker); "" offers no publishing.
    void setBroker(const QString& url, const QString& user, const QString& caFile);
    // Asks for the password of the broker's user when the keyring keeps none.
    PasswordPrompt askPassword;
    // The target the Publish button asks for ("" when the user cancels); tests give it.
    std::function<QString()> askTarget;

    // Close and Escape ask to save a table changed since it was opened or saved.
    void reject() override;
    // Asks whether to save the changes (Save, Discard or Cancel); tests answer it.
    std::function<QMessageBox::StandardButton()> askToSave;
    // The file the project button offers ("" when the user cancels); tests choose it.
    std::function<QString()> chooseProject;

    QTableWidget* table() const { return m_table; }
    // The day toggles of an entry's row, Monday first, named in the language.
    QList<QAbstractButton*> dayToggles(int row) const;
    // The button that chooses an entry's project.
    QAbstractButton* projectButton(int row) const;
    QListWidget* faults() const { return m_faults; }
    QDateTimeEdit* moment() const { return m_moment; }
    QLabel* preview() const { return m_preview; }
    QLabel* previewCaption() const { return m_caption; }

private:
    QString text(const char* key) const;
    // A fault as the list shows it: the entry's name, then the fault, in the language.
    QString faultLine(const Schedule& s, const ScheduleFault& f) const;
    Schedule parsed(QList<ScheduleFault>& faults) const;
    void addRow(const QJsonObject& entry);
    // The text of a row's cell (the project's and the days' cells are widgets).
    QString cellText(int row, int column) const;
    void markSaved() { m_saved = toJson(); }

    QString m_language;
    QString m_folder;
    Configuration m_configuration;
    QLineEdit* m_zone = nullptr;
    QTableWidget* m_table = nullptr;
    QListWidget* m_faults = nullptr;
    QDateTimeEdit* m_moment = nullptr;
    QLabel* m_preview = nullptr;
    QLabel* m_caption = nullptr;
    QByteArray m_saved;  // the table as last opened or saved
    QString m_brokerUrl, m_brokerUser, m_brokerCaFile;
    std::unique_ptr<MqttClient> m_mqtt;  // the publication under way
};
