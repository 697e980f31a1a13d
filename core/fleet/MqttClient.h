#pragma once
// MqttClient: a connection to an MQTT broker through libmosquitto, for Qt programs. The library
// runs the network loop on a thread of its own and reconnects after a loss with a delay that
// doubles up to a minute; what arrives reaches this object's thread as signals. Subscriptions are
// made again at every connection. The password is handed to the library only.
#include "core/fleet/BrokerAddress.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <mutex>

struct mosquitto;
struct mosquitto_message;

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
    };

    explicit MqttClient(Options options, QObject* parent = nullptr);
    ~MqttClient() override;

    // Starts connecting (the result comes as connected() or connectionFailed()); false with why
    // when the connection cannot even be tried (a bad TLS file, no memory).
    bool start(QString* why);
    // Subscribes now if connected, and at every connection from now on.
    void subscribe(const QString& pattern, int qos = 1);
    // Queues a message; false when the library refuses it (too large, not connected with QoS 0).
    bool publish(const QString& topic, const QByteArray& payload, int qos, bool retain, int* messageId = nullptr);
    // Leaves the broker cleanly (the will is not sent) and stops the loop.
    void stop();

signals:
    void connected();
    // The broker refused the connection, or it could not be made; the library tries again later.
    void connectionFailed(const QString& why);
    void disconnected(const QString& why);
    void messageReceived(const QString& topic, const QByteArray& payload, bool retained);
    // The broker took a QoS 1 message.
    void delivered(int messageId);

private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void onPublish(mosquitto*, void* self, int messageId);
    static void onLog(mosquitto*, void* self, int level, const char* text);

    Options m_options;
    mosquitto* m_mosq = nullptr;
    bool m_looping = false;
    std::mutex m_mutex;  // guards m_subscriptions, which the library's thread reads
    QList<QPair<QString, int>> m_subscriptions;
};
