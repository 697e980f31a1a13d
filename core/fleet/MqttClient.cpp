#include "core/fleet/MqttClient.h"

#include "core/base/RegularFile.h"
#include "core/settings/FileMessages.h"

#include <QFile>
#include <QRandomGenerator>

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <mutex>
#include <pthread.h>

namespace {

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// The library waits base x n^2 seconds before the n-th try again, up to most: the base and the
// most are drawn for each client (1 to 3 s, 45 to 75 s), so many clients spread out.
void spreadReconnects(mosquitto* mosq)
{
    const unsigned base = 1 + QRandomGenerator::global()->bounded(3u);
    const unsigned most = 45 + QRandomGenerator::global()->bounded(31u);
    mosquitto_reconnect_delay_set(mosq, base, most, true);
}

QString errorText(int rc)
{
    if (rc == MOSQ_ERR_ERRNO) return QString::fromLocal8Bit(strerror(errno));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

}  // namespace

MqttClient::MqttClient(Options options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    initLibrary();
}

MqttClient::~MqttClient() { stop(); }

bool MqttClient::start(UserMessage* why)
{
    auto refuse = [why](UserMessage reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    // The library opens these files by name and says only "Invalid function arguments provided."
    // of one it cannot read; they are checked here, by name and without waiting on a FIFO.
    const struct {
        const QString& path;
        MessageKey key;
    } files[] = {{m_options.caFile, MessageKey::TlsCaNotRead},
                 {m_options.certFile, MessageKey::TlsCertNotRead},
                 {m_options.keyFile, MessageKey::TlsKeyNotRead}};
    if (m_options.broker.tls)
        for (const auto& f : files) {
            FileFault fault;
            if (!f.path.isEmpty() && !checkRegularFile(f.path, &fault))
                return refuse(fileMessage(f.key, {f.path}, fault));
        }
    const QByteArray id = m_options.clientId.toUtf8();
    m_mosq = mosquitto_new(id.isEmpty() ? nullptr : id.constData(), id.isEmpty(), this);
    if (!m_mosq) return refuse(UserMessage(MessageKey::MqttNoClient));
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    // Messages are small and each is waited for: send them at once (no Nagle delay).
    mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    // While the first connection is made, what this object's thread publishes is queued, not
    // written from its thread; the library's own loop takes over from there.
    mosquitto_threaded_set(m_mosq, true);
    mosquitto_connect_v5_callback_set(m_mosq, &MqttClient::onConnect);
    mosquitto_disconnect_callback_set(m_mosq, &MqttClient::onDisconnect);
    mosquitto_message_callback_set(m_mosq, &MqttClient::onMessage);
    mosquitto_publish_callback_set(m_mosq, &MqttClient::onPublish);
    mosquitto_log_callback_set(m_mosq, &MqttClient::onLog);
    spreadReconnects(m_mosq);
    if (!m_options.user.isEmpty()) {
        const QByteArray user = m_options.user.toUtf8();
        QByteArray password = m_options.password.toUtf8();
        const int rc = mosquitto_username_pw_set(m_mosq, user.constData(),
                                                 m_options.password.isEmpty() ? nullptr : password.constData());
        password.fill('\0');
        if (rc != MOSQ_ERR_SUCCESS) return refuse(UserMessage(MessageKey::MqttNoClient, {}, errorText(rc)));
    }
    if (m_options.broker.tls) {
        const QByteArray ca = QFile::encodeName(m_options.caFile);
        const QByteArray cert = QFile::encodeName(m_options.certFile);
        const QByteArray key = QFile::encodeName(m_options.keyFile);
        // Without a CA file the system's authorities check the broker; the check is never skipped.
        const int rc = mosquitto_tls_set(
            m_mosq, ca.isEmpty() ? nullptr : ca.constData(), ca.isEmpty() ? "/etc/ssl/certs" : nullptr,
            cert.isEmpty() ? nullptr : cert.constData(), key.isEmpty() ? nullptr : key.constData(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS) return refuse(UserMessage(MessageKey::TlsNotSetUp, {}, errorText(rc)));
    }
    if (!m_options.willTopic.isEmpty()) {
        const QByteArray topic = m_options.willTopic.toUtf8();
        mosquitto_will_set(m_mosq, topic.constData(), int(m_options.willPayload.size()),
                           m_options.willPayload.constData(), 1, true);
    }
    m_connecting = std::thread([this] { connectFirst(); });
    return true;
}

void MqttClient::connectFirst()
{
    mosquitto_property* properties = nullptr;
    if (m_options.maximumPacketSize > 0)
        mosquitto_property_add_int32(&properties, MQTT_PROP_MAXIMUM_PACKET_SIZE, m_options.maximumPacketSize);
    const QByteArray host = m_options.broker.host.toUtf8();
    // Blocking, and so on this thread: stop() may cancel it while the broker does not answer.
    const int rc = mosquitto_connect_bind_v5(m_mosq, host.constData(), m_options.broker.port,
                                             m_options.keepAliveSeconds, nullptr, properties);
    mosquitto_property_free_all(&properties);
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_ERRNO && rc != MOSQ_ERR_EAI && rc != MOSQ_ERR_TLS) {
        // Nothing will make this connection work (the library refused its own arguments).
        const QString reason = errorText(rc);
        QMetaObject::invokeMethod(
            this, [this, reason] { emit connectionFailed(reason); }, Qt::QueuedConnection);
        return;
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        // The broker is not there yet, or its certificate was not trusted (the library's log has
        // said why): the loop keeps trying, with the same properties.
        const QString reason = errorText(rc);
        QMetaObject::invokeMethod(
            this, [this, reason] { emit connectionFailed(reason); }, Qt::QueuedConnection);
    }
    std::lock_guard lock(m_mutex);
    if (m_stopping) return;
    // The library starts its loop only for a client it was not told is threaded.
    mosquitto_threaded_set(m_mosq, false);
    if (mosquitto_loop_start(m_mosq) != MOSQ_ERR_SUCCESS) {
        QMetaObject::invokeMethod(
            this, [this] { emit connectionFailed(messageLine(QString(), UserMessage(MessageKey::MqttNoLoop))); },
            Qt::QueuedConnection);
        return;
    }
    m_looping = true;
}

void MqttClient::subscribe(const QString& pattern, int qos)
{
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [known, knownQos] : m_subscriptions)
            if (known == pattern && knownQos == qos) return;
        m_subscriptions.append({pattern, qos});
    }
    if (m_mosq) mosquitto_subscribe(m_mosq, nullptr, pattern.toUtf8().constData(), qos);
}

bool MqttClient::publish(const QString& topic, const QByteArray& payload, int qos, bool retain, int* messageId)
{
    if (!m_mosq) return false;
    return mosquitto_publish(m_mosq, messageId, topic.toUtf8().constData(), int(payload.size()), payload.constData(),
                             qos, retain) == MOSQ_ERR_SUCCESS;
}

void MqttClient::stop()
{
    if (!m_mosq) return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    if (m_connecting.joinable()) {
        // A first connection to a broker that does not answer would hold the stop for minutes.
        pthread_cancel(m_connecting.native_handle());
        m_connecting.join();
    }
    mosquitto_disconnect(m_mosq);
    if (m_looping) mosquitto_loop_stop(m_mosq, false);
    m_looping = false;
    mosquitto_destroy(m_mosq);
    m_mosq = nullptr;
}

void MqttClient::onConnect(mosquitto* mosq, void* self, int rc, int, const mqtt5__property*)
{
    auto* client = static_cast<MqttClient*>(self);
    if (rc != 0) {
        const QString reason = QString::fromUtf8(mosquitto_reason_string(rc));
        QMetaObject::invokeMethod(
            client, [client, reason] { emit client->connectionFailed(reason); }, Qt::QueuedConnection);
        return;
    }
    {
        std::lock_guard lock(client->m_mutex);
        for (const auto& [pattern, qos] : client->m_subscriptions)
            mosquitto_subscribe(mosq, nullptr, pattern.toUtf8().constData(), qos);
    }
    QMetaObject::invokeMethod(
        client, [client] { emit client->connected(); }, Qt::QueuedConnection);
}

void MqttClient::onDisconnect(mosquitto* mosq, void* self, int rc)
{
    // Every lost connection draws its delays anew, so that the sites a broker's restart cut off
    // do not all come back in the same second.
    spreadReconnects(mosq);
    auto* client = static_cast<MqttClient*>(self);
    const QString reason = rc == 0 ? QStringLiteral("disconnected") : errorText(rc);
    QMetaObject::invokeMethod(
        client, [client, reason] { emit client->disconnected(reason); }, Qt::QueuedConnection);
}

void MqttClient::onMessage(mosquitto*, void* self, const mosquitto_message* m)
{
    auto* client = static_cast<MqttClient*>(self);
    const QString topic = QString::fromUtf8(m->topic);
    const QByteArray payload(static_cast<const char*>(m->payload), m->payloadlen);
    const bool retained = m->retain;
    QMetaObject::invokeMethod(
        client, [client, topic, payload, retained] { emit client->messageReceived(topic, payload, retained); },
        Qt::QueuedConnection);
}

void MqttClient::onLog(mosquitto*, void* self, int level, const char* text)
{
    // The library says why a connection failed (a certificate not trusted) only in its log.
    if (!(level & MOSQ_LOG_ERR)) return;
    auto* client = static_cast<MqttClient*>(self);
    const QString reason = QString::fromUtf8(text);
    QMetaObject::invokeMethod(
        client, [client, reason] { emit client->connectionFailed(reason); }, Qt::QueuedConnection);
}

void MqttClient::onPublish(mosquitto*, void* self, int messageId)
{
    auto* client = static_cast<MqttClient*>(self);
    QMetaObject::invokeMethod(
        client, [client, messageId] { emit client->delivered(messageId); }, Qt::QueuedConnection);
}
