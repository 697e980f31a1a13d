#pragma once
// Agent: serves the signs of one site from an MQTT broker. It subscribes, once each, to every
// sign's image, text and schedule topics and to those of its groups (retained, QoS 1), and takes
// for each sign what the order of contents says it must show (ContentOrder.h: the latest moment,
// then the sign's own topic over a group's, then the group first by name, then a schedule over
// a text over an image; a moment too far ahead, or none, counts as the moment the content first
// arrived, kept in the state folder so a restart does not move it). A cleared topic makes its
// signs take what now wins. A text is drawn by the agent's renderer (Renderer.h) at the sign's
// height, only when one comes; a text may name live fields ({topic:TOPIC}), and a sign whose text
// follows a topic is downloaded at most once every field-interval seconds, always with the newest
// values, and only when its bytes change.
//
// Over what holds: a notification (not retained) shows at once for its seconds, counted from
// when the sign has it, then what holds then (a higher priority replaces the one showing, which
// is dropped; an equal or lower one waits its turn, by priority and then arrival, eight at most);
// a sign's brightness (retained, 1 to 5) is the brightness of whatever it shows; its power OFF
// (retained) shows a dark sign (notifications meanwhile are not shown), ON brings back what holds.
//
// Each sign's timing is a ScheduleRunner's (core/schedule): the entry in force of a schedule
// that wins, a failed download tried again after a delay that doubles up to five minutes (at once
// when the sign's port comes back: a USB adapter plugged in, a simulator registered again, a
// serial server that takes connections again, which a cheap probe looks for every few seconds),
// and the sign's clock at start, daily, on a press of its clock button and when the sign comes
// back. The identity of the image the sign confirmed last is kept in the state folder, so a
// restart with the same image sends nothing, and a restart in the middle of a notification
// brings back what holds.
//
// After a connection the signs are served once the broker's retained contents have all come (it
// sends them at once, in no set order). After every attempt the sign's state is published
// (retained), with what the order says the sign must show and every source it weighed, and after
// every download a PNG of what the sign got (its preview). The states, previews, power and
// brightness, the site's status ("online"; its last will "offline") and each sign's Home Assistant
// discovery are published again at each connection (the discovery also when Home Assistant says
// it is online), so a broker that lost them has them back at once. Schedules are kept in the state
// folder and run on while the broker is away.
#include "agent/AgentConfig.h"
#include "core/fleet/ContentOrder.h"
#include "core/fleet/FleetTopics.h"
#include "core/fleet/ImagePayload.h"
#include "core/fleet/MqttClient.h"
#include "core/fleet/SchedulePayload.h"
#include "core/fleet/SignState.h"
#include "core/fleet/TextPayload.h"
#include "core/link/TransferWorker.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>

class NetworkProbe;
class PortWatcher;
class RecordWriter;
class Renderer;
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

    // The most notifications a sign keeps waiting.
    static constexpr int kLongestNoticeQueue = 8;
    // A live field's value is cut to this many characters.
    static constexpr int kLongestFieldValue = 256;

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
        std::optional<TextPayload> text;
    };
    // A text drawn for a height and the values of its fields: the image, or why it cannot be shown.
    struct Drawing {
        std::optional<SignImage> image;
        QString identity;
        UserMessage refusal;
        QStringList notes;
    };
    struct Sign {
        AgentSign config;
        QString portPath;  // the port as a transfer opens it
        int height = 16;
        QHash<QString, Content> contents;   // by topic
        std::optional<TextPayload> notice;  // the notification showing
        std::deque<TextPayload> waiting;    // by priority, then arrival
        QTimer* noticeEnd = nullptr;
        std::optional<int> brightness;   // brightness/set
        bool powerOff = false;           // power/set OFF
        bool clockPressed = false;       // clock/set
        QString appliedSha;              // the identity of what the sign confirmed last
        std::optional<SignImage> shown;  // what that was, since the agent started
        QString pendingSha;              // what is being sent ("" for a clock sync)
        SignImage pendingImage;
        QByteArray pendingNotice;  // the notification being sent (its payload's SHA-256)
        QString failedSha;         // what failed last
        TransferWorker* worker = nullptr;
        bool unsureOnDisk = true;                    // the record says "not known" (while a download runs)
        std::optional<TransferOutcome> heldOutcome;  // a download's end, said once unsureOnDisk
        ScheduleRunner* runner = nullptr;
        NetworkProbe* probe = nullptr;  // for a sign behind a serial server
        QTimer* fieldWait = nullptr;    // the rest of the live fields' interval
        QElapsedTimer fieldDownload;    // since the last download of a text that follows fields
        QByteArray fieldText;           // that text (its payload's SHA-256)
        QString refusedDrawing;         // the drawing whose refusal the state said last
        QDateTime clockSet, seen;
        std::optional<SignState> last;  // the state published last
    };
    // What a sign must show now: the winning content (or the notification), the image that means
    // (none: the sign keeps what it shows, or its text is still being drawn) and its identity.
    struct Desire {
        const Content* winner = nullptr;
        const TextPayload* text = nullptr;  // the text drawn: the notification's or the winner's
        bool notice = false;
        std::optional<SignImage> image;
        QString identity;
        QString entry;
        bool drawing = false;  // the text is being drawn: the sign is served again when it is
        const Drawing* drawn = nullptr;
        QString drawingKey;
        QStringList missing;
    };

    // Agent.cpp: the broker, the contents and the order.
    void onConnected();
    void sayWhereWeStand();
    void onMessage(const QString& topic, const QByteArray& payload);
    void onContent(const QString& topic, const QByteArray& payload, const QList<Sign*>& signs);
    void take(Sign& sign, const QString& topic, const Content* content);
    void refuse(Sign& sign, const QString& topic, const UserMessage& why);
    const Content* winnerOf(const Sign& sign) const;
    void followSchedule(Sign& sign);
    void portsChanged();
    LinkTarget targetOf(const Sign& sign) const;
    QDateTime now() const { return QDateTime::currentDateTimeUtc().addMSecs(m_clockOffsetMs); }
    // The moment a content counts at: its own, or its first arrival when it lies too far ahead or
    // says none.
    ContentSource orderOf(const QString& topic, ContentSource::Kind kind, const QString& group,
                          const QDateTime& published, const QByteArray& sha256);
    QString groupOf(const QString& topic) const;
    QString appliedPath(const Sign& sign) const;
    QString keptPath(const QString& topic) const;
    QString arrivalsPath() const;
    void loadKept(const QString& topic);

    // AgentServing.cpp: what a sign must show, and getting it there. overOrder false: what the
    // order alone says (no notification, no dark sign).
    Desire desired(Sign& sign, bool overOrder = true);
    void serve(Sign& sign);
    void onFinished(Sign& sign, const TransferOutcome& outcome);
    // The log, the state and the preview of a transfer that has ended (its record kept), then
    // whatever the sign is owed next.
    void reportFinished(Sign& sign, const TransferOutcome& outcome);
    // Whether a text that follows live fields waits for the rest of its interval (then the wait is armed).
    bool fieldsWait(Sign& sign);

    // AgentLive.cpp: texts, notifications, live fields, the signs' own commands.
    void draw(Sign& sign, const TextPayload& text, Desire& d);
    void followFields(const TextPayload& text);
    void onField(const QString& topic, const QByteArray& payload);
    void onNotice(const QString& topic, const QByteArray& payload, const QList<Sign*>& signs);
    void showNextNotice(Sign& sign);
    void onSignCommand(Sign& sign, const QString& topic, const QByteArray& payload);
    const TextPayload* followedText(const Sign& sign) const;

    // AgentReports.cpp: states, previews, power and brightness, Home Assistant's discovery.
    // What every state says of the sign now: its order, its notification, fields and notes.
    SignState stateNow(Sign& sign);
    void publishState(Sign& sign, const QString& sha, const TransferOutcome* outcome, const QString& result,
                      const QString& message);
    // The state again when what the sign must show changed but nothing was sent for it.
    void publishStanding(Sign& sign);
    void publishPreview(const Sign& sign);
    void publishLight(const Sign& sign);
    // A retained report (a preview, the power, the brightness) unless this connection has sent
    // the same bytes on its topic last: a download seldom changes the light, and signs given
    // the same content again have the same picture.
    void publishReport(const QString& topic, const QByteArray& payload);
    void announce();
    QString announcedPath() const;

    AgentConfig m_config;
    FleetTopics m_topics;
    std::unique_ptr<MqttClient> m_mqtt;
    std::vector<std::unique_ptr<Sign>> m_signs;
    QHash<QString, QByteArray> m_previews;  // the preview PNGs drawn last, by image identity
    static constexpr int kPreviewsKept = 32;
    QHash<QString, QByteArray> m_reported;        // what publishReport sent on this connection, by topic
    std::unique_ptr<RecordWriter> m_records;      // after the signs: gone first, so its reports never outlive them
    QHash<QString, QList<Sign*>> m_byTopic;       // the signs each content or notification topic concerns
    QHash<QString, Sign*> m_byCommandTopic;       // a sign's own brightness, power and clock topics
    QHash<QString, QDateTime> m_arrivals;         // "TOPIC SHA-256": first arrival
    QHash<QString, QString> m_fieldValues;        // the live fields' last values, by topic
    QHash<QString, QElapsedTimer> m_fieldTopics;  // subscribed, since when
    Renderer* m_renderer = nullptr;
    QHash<QString, Drawing> m_drawings;  // by text, height and values
    QSet<QString> m_drawingNow;
    PortWatcher* m_watcher = nullptr;
    QTimer m_settle;
    QElapsedTimer m_settling;  // since the connection; invalid once settled
    qint64 m_clockOffsetMs = 0;
    Configuration m_line;  // Settings.ini's line settings (baud rate, time-out, attempts) and colours
    QString m_language;    // the language of the states' messages (Settings.ini's)
};
