#pragma once
// Agent: serves the signs of one site from an MQTT broker. It subscribes, once each, to every
// sign's image and schedule topics and to those of its groups (retained, QoS 1), and takes for
// each sign what the order of contents says it must show (ContentOrder.h: the latest moment,
// then the sign's own topic over a group's, then the group first by name, then a schedule over
// an image; a moment too far ahead counts as the moment the content first arrived, kept in the
// state folder so a restart does not move it). A cleared topic makes its signs take what now wins.
//
// Each sign's timing is a ScheduleRunner's (core/schedule): the entry in force of a schedule
// that wins, a failed download tried again after a delay that doubles up to five minutes (at once
// when the sign's port comes back: a USB adapter plugged in, a simulator registered again, a
// serial server that takes connections again, which a cheap probe looks for every few seconds),
// and the sign's clock at start, daily and when the sign comes back. The image the sign confirmed
// last is kept in the state folder, so a restart with the same image sends nothing.
//
// After a connection the signs are served once the broker's retained contents have all come (it
// sends them at once, in no set order), so that a sign never gets one of them on the way to the
// one that wins. After every attempt the sign's state is published (retained), with what the order says the
// sign must show and every source it weighed; every state and the site's status ("online"; its
// last will "offline") are published again at each connection, so a broker that lost them has
// them back at once. Schedules are kept in the state folder and run on while the broker is away.
#include "agent/AgentConfig.h"
#include "core/fleet/ContentOrder.h"
#include "core/fleet/FleetTopics.h"
#include "core/fleet/ImagePayload.h"
#include "core/fleet/MqttClient.h"
#include "core/fleet/SchedulePayload.h"
#include "core/fleet/SignState.h"
#include "core/link/TransferWorker.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

class NetworkProbe;
class PortWatcher;
class ScheduleRunner;

class Agent : public QObject {
    Q_OBJECT
public:
    Agent(AgentConfig config, QString password, QObject* parent = nullptr);
    ~Agent() override;

    // Connects to the broker and starts serving; false with why when it cannot even start.
    bool start(UserMessage* why);

    // For trying schedules: the agent's clock starts at this moment and runs on from there.
    void setClockStart(const QDateTime& start);

signals:
    // What the log says (stderr, the journal): connections, downloads, failures, as messages the
    // program words in its language.
    void logMessage(const UserMessage& message);

private:
    // What one retained topic holds for a sign.
    struct Content {
        ContentSource order;
        std::optional<ImagePayload> image;
        std::optional<SchedulePayload> schedule;
    };
    struct Sign {
        AgentSign config;
        QString portPath;                  // the port as a transfer opens it
        QHash<QString, Content> contents;  // by topic
        QString appliedSha;                // the image the sign confirmed last
        QString pendingSha;                // the image being sent ("" for a clock sync)
        QString failedSha;                 // the image whose download failed last
        TransferWorker* worker = nullptr;
        ScheduleRunner* runner = nullptr;
        NetworkProbe* probe = nullptr;  // for a sign behind a serial server
        QDateTime clockSet, seen;
        std::optional<SignState> last;  // the state published last
    };
    // What a sign must show now: the winning content, and the image that means (none: the sign
    // keeps what it shows).
    struct Desire {
        const Content* winner = nullptr;
        const ImagePayload* image = nullptr;
        QString entry;
    };

    void onConnected();
    // The site's status "online" and every sign's last state, published again.
    void sayWhereWeStand();
    void onMessage(const QString& topic, const QByteArray& payload);
    void take(Sign& sign, const QString& topic, const Content* content);
    void refuse(Sign& sign, const QString& topic, const UserMessage& why);
    Desire desired(const Sign& sign) const;
    void followSchedule(Sign& sign);
    void serve(Sign& sign);
    void onFinished(Sign& sign, const TransferOutcome& outcome);
    void publishState(Sign& sign, const QString& sha, const TransferOutcome* outcome, const QString& result,
                      const QString& message);
    void portsChanged();
    QDateTime now() const { return QDateTime::currentDateTimeUtc().addMSecs(m_clockOffsetMs); }
    // The moment a content counts at: its own, or its first arrival when it lies too far ahead.
    ContentSource orderOf(const QString& topic, ContentSource::Kind kind, const QString& group,
                          const QDateTime& published, const QByteArray& sha256);
    QString appliedPath(const Sign& sign) const;
    QString schedulePath(const QString& topic) const;
    QString arrivalsPath() const;
    void loadSchedule(const QString& topic);

    AgentConfig m_config;
    FleetTopics m_topics;
    std::unique_ptr<MqttClient> m_mqtt;
    std::vector<std::unique_ptr<Sign>> m_signs;
    QHash<QString, QList<Sign*>> m_byTopic;  // the signs each subscribed topic concerns
    QHash<QString, QDateTime> m_arrivals;    // "TOPIC SHA-256": first arrival, for contents too far ahead
    PortWatcher* m_watcher = nullptr;
    // After a connection the broker sends every retained content at once, in no set order: the
    // signs are served once they have all come (none for a moment), not after the first of them.
    QTimer m_settle;
    QElapsedTimer m_settling;  // since the connection; invalid once settled
    qint64 m_clockOffsetMs = 0;
    Configuration m_line;  // the line settings (baud rate, time-out, retries) of Settings.ini
    QString m_language;    // the language of the states' messages (Settings.ini's)
};
