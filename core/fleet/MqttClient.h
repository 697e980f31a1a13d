#pragma once
// MqttClient: a connection to an MQTT broker through libmosquitto, for Qt programs. It speaks
// MQTT 5 and tells the broker the largest packet it takes (Maximum Packet Size), so the broker
// never sends what the program would refuse. The connection is made and served on a thread of its
// own, which waits on the socket with poll(): the library's own loop waits with select() and
// gives up, silently, on a socket numbered 1024 or more, which an agent with many ports open
// gets. After a loss it reconnects with delays that grow to about a minute, drawn at random for
// each client so that many clients do not come back in the same second; what arrives reaches
// this object's thread as signals. Each pattern is subscribed once, and again at every
// connection. The password is handed to the library only.
#include "core/fleet/BrokerAddress.h"
#include "core/settings/Catalogue.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <thread>

struct mosquitto;
struct MosquittoLibrary;
struct mosquitto_message;
struct mqtt5__property;

// What a packet carries beside its payload (its header, topic and properties), at most.
inline constexpr qint64 kPacketOverhead = 64 * 1024;

class MqttClient : public QObject {
    Q_OBJECT
public:
    struct Options {
        BrokerAddress broker;
        QString clientId;  // "" for one made up by the library (then the session is clean)
        QString user;      // "" connects anonymously
        QString password;
        QString caFile;             // TLS: the authority the broker's certificate is checked against
        QString certFile, keyFile;  // TLS: this client's certificate, if the broker asks for one
        int keepAliveSeconds = 30;
        QString willTopic;  // "" none; the will is retained, QoS 1
        QByteArray willPayload;
        // The largest packet this client takes (its topic and payload, a few bytes more); 0 for
        // the protocol's own limit.
        quint32 maximumPacketSize = 0;
    };

    explicit MqttClient(Options options, QObject* parent = nullptr);
    ~MqttClient() override;

    // Starts connecting (the result comes as connected() or connectionFailed()); false with why
    // when the connection cannot even be tried (a TLS file that is not a readable file, named).
    bool start(UserMessage* why);
    // Subscribes now if connected, and at every connection from now on; a pattern already
    // subscribed is not subscribed again.
    void subscribe(const QString& pattern, int qos = 1);
    // Queues a message; false when the library refuses it (too large, not connected with QoS 0).
    bool publish(const QString& topic, const QByteArray& payload, int qos, bool retain, int* messageId = nullptr);
    // Leaves the broker cleanly (the will is not sent) and stops the loop.
    void stop();

signals:
    void connected();
    // The broker refused the connection, or it could not be made (the library's reason, which
    // a front end shows as the detail of its message); the library tries again later.
    void connectionFailed(const QString& reason);
    // The broker refused the user or the password (before connectionFailed, with its reason): the
    // same credentials will not do next time either.
    void credentialsRefused();
    void disconnected(const QString& reason);
    void messageReceived(const QString& topic, const QByteArray& payload, bool retained);
    // The broker took a QoS 1 message.
    void delivered(int messageId);

private:
    static void onConnect(mosquitto*, void* self, int rc, int flags, const struct mqtt5__property*);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void onPublish(mosquitto*, void* self, int messageId);
    static void onLog(mosquitto*, void* self, int level, const char* text);

    void serve();
    int connectNow(bool first);
    bool waitOrStop(int milliseconds);
    void readAll();
    void leave();
    void wake();
    bool stopping();
    int reconnectDelayMs() const;

    Options m_options;
    const MosquittoLibrary* m_library = nullptr;  // loaded by start()
    mosquitto* m_mosq = nullptr;
    std::thread m_network;  // connects, then serves the connection until stop()
    int m_wake = -1;        // an eventfd: publish(), subscribe() and stop() wake the thread
    // Set by the first wake() since the thread last looked: a burst of publishes writes the
    // eventfd once.
    std::atomic<bool> m_woken{false};
    // The delays between tries (drawn for each client, and anew after every loss) and the tries
    // that failed in a row; the network thread's own.
    unsigned m_delayBase = 1, m_delayMost = 60, m_failures = 0;
    std::mutex m_mutex;  // guards what follows, which the network thread reads
    bool m_stopping = false;
    QList<QPair<QString, int>> m_subscriptions;
};
