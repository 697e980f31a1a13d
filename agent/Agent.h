#pragma once
// Agent: serves the signs of one site from an MQTT broker. It subscribes to each sign's image
// topic and to the topics of its groups (retained, QoS 1), takes for each sign the image
// published last among them, and downloads it when the sign does not hold it yet: the image the
// sign confirmed last is kept in the state folder, so a restart with the same image sends nothing.
// A failed download is tried again after a delay that doubles up to five minutes, and again at
// once when the sign's port comes back. Each sign's clock is set when the agent starts, daily,
// and when the sign comes back. After every attempt the sign's state is published (retained);
// the site's status is "online" while the agent is connected and "offline" as its last will.
//
// A schedule published for a sign or one of its groups (retained, with its images) drives the
// sign when it was published after every image: the sign gets the image of the entry in force,
// and again at each change. Schedules are kept in the state folder, so they run on while the
// broker is unreachable and after a restart; the state names the entry in force.
#include "agent/AgentConfig.h"
#include "core/fleet/FleetTopics.h"
#include "core/fleet/ImagePayload.h"
#include "core/fleet/MqttClient.h"
#include "core/fleet/SchedulePayload.h"
#include "core/fleet/SignState.h"
#include "core/link/TransferWorker.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

class PortWatcher;

class Agent : public QObject {
    Q_OBJECT
public:
    Agent(AgentConfig config, QString password, QObject* parent = nullptr);
    ~Agent() override;

    // Connects to the broker and starts serving; false with why when it cannot even start.
    bool start(UserMessage* why);

    // For trying schedules: the agent's clock starts at this moment and runs on from there.
    void setClockStart(const QDateTime& start);

    // The longest delay between two attempts at a failing sign.
    static constexpr int kLongestRetryMs = 5 * 60 * 1000;

signals:
    // What the log says (stderr, the journal): connections, downloads, failures, as messages the
    // program words in its language.
    void logMessage(const UserMessage& message);

private:
    struct Sign {
        AgentSign config;
        QString portPath;                                // the port as a transfer opens it
        std::optional<ImagePayload> own;                 // retained on the sign's topic
        QHash<QString, ImagePayload> fromGroups;         // retained on its groups' topics
        std::optional<SchedulePayload> ownSchedule;      // retained on the sign's schedule topic
        QHash<QString, SchedulePayload> groupSchedules;  // on its groups' schedule topics
        QString appliedSha;                              // the image the sign confirmed last
        QString pendingSha;                              // the image being sent
        TransferWorker* worker = nullptr;
        QTimer* retry = nullptr;
        int retryMs = 0;       // the next delay after a failure
        bool clockDue = true;  // a clock sync is owed
        bool failing = false;  // the last attempt failed
        QDateTime clockSet;
    };

    void onConnected();
    void onMessage(const QString& topic, const QByteArray& payload, bool retained);
    void refuse(Sign& sign, const QString& topic, const UserMessage& why);
    // The image the sign must show, and the schedule entry that says so ("" for none).
    const ImagePayload* desired(const Sign& sign, QString* entry = nullptr) const;
    void takeSchedule(const QString& topic, const QByteArray& payload, bool fromDisk);
    QString schedulePath(const QString& topic) const;
    void armScheduleTimer();
    QDateTime now() const { return QDateTime::currentDateTimeUtc().addMSecs(m_clockOffsetMs); }
    void serve(Sign& sign);
    void onFinished(Sign& sign, const TransferOutcome& outcome);
    void publishState(const Sign& sign, const QString& sha, const TransferOutcome* outcome, const QString& result,
                      const QString& message);
    void scheduleRetry(Sign& sign);
    void portsChanged();
    QString appliedPath(const Sign& sign) const;

    AgentConfig m_config;
    FleetTopics m_topics;
    std::unique_ptr<MqttClient> m_mqtt;
    std::vector<std::unique_ptr<Sign>> m_signs;
    PortWatcher* m_watcher = nullptr;
    QTimer m_daily;
    QTimer m_scheduleChange;  // the next change of a schedule in force
    qint64 m_clockOffsetMs = 0;
    Configuration m_line;  // the line settings (baud rate, time-out, retries) of Settings.ini
    QString m_language;    // the language of the states' messages (Settings.ini's)
};
