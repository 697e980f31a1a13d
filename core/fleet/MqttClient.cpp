#include "core/fleet/MqttClient.h"

#include "core/base/RegularFile.h"
#include "core/fleet/MosquittoLibrary.h"
#include "core/settings/FileMessages.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Before the n-th try again a client waits base x n^2 seconds, up to most: the base and the most
// are drawn for each client (1 to 3 s, 45 to 75 s), so many clients spread out.
void drawDelays(unsigned& base, unsigned& most)
{
    base = 1 + QRandomGenerator::global()->bounded(3u);
    most = 45 + QRandomGenerator::global()->bounded(31u);
}

QString errorText(const MosquittoLibrary& library, int rc)
{
    if (rc == MOSQ_ERR_ERRNO) return QString::fromLocal8Bit(strerror(errno));
    return QString::fromUtf8(library.strerror(rc));
}

}  // namespace

MqttClient::MqttClient(Options options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    drawDelays(m_delayBase, m_delayMost);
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
    QString notLoaded;
    m_library = mosquittoLibrary(&notLoaded);
    if (!m_library) return refuse(UserMessage(MessageKey::MqttNoClient, {}, notLoaded));
    const MosquittoLibrary& mqtt = *m_library;
    const QByteArray id = m_options.clientId.toUtf8();
    m_mosq = mqtt.create(id.isEmpty() ? nullptr : id.constData(), id.isEmpty(), this);
    if (!m_mosq) return refuse(UserMessage(MessageKey::MqttNoClient));
    mqtt.int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    // Messages are small and each is waited for: send them at once (no Nagle delay).
    mqtt.int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    // What this object's thread publishes is queued, not written from its thread: the network
    // thread writes it.
    mqtt.threaded_set(m_mosq, true);
    mqtt.connect_v5_callback_set(m_mosq, &MqttClient::onConnect);
    mqtt.disconnect_callback_set(m_mosq, &MqttClient::onDisconnect);
    mqtt.message_callback_set(m_mosq, &MqttClient::onMessage);
    mqtt.publish_callback_set(m_mosq, &MqttClient::onPublish);
    mqtt.log_callback_set(m_mosq, &MqttClient::onLog);
    if (!m_options.user.isEmpty()) {
        const QByteArray user = m_options.user.toUtf8();
        QByteArray password = m_options.password.toUtf8();
        const int rc = mqtt.username_pw_set(m_mosq, user.constData(),
                                            m_options.password.isEmpty() ? nullptr : password.constData());
        password.fill('\0');
        if (rc != MOSQ_ERR_SUCCESS) return refuse(UserMessage(MessageKey::MqttNoClient, {}, errorText(mqtt, rc)));
    }
    if (m_options.broker.tls) {
        const QByteArray ca = QFile::encodeName(m_options.caFile);
        const QByteArray cert = QFile::encodeName(m_options.certFile);
        const QByteArray key = QFile::encodeName(m_options.keyFile);
        // Without a CA file the system's authorities check the broker; the check is never skipped.
        const int rc = mqtt.tls_set(
            m_mosq, ca.isEmpty() ? nullptr : ca.constData(), ca.isEmpty() ? "/etc/ssl/certs" : nullptr,
            cert.isEmpty() ? nullptr : cert.constData(), key.isEmpty() ? nullptr : key.constData(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS) return refuse(UserMessage(MessageKey::TlsNotSetUp, {}, errorText(mqtt, rc)));
    }
    if (!m_options.willTopic.isEmpty()) {
        const QByteArray topic = m_options.willTopic.toUtf8();
        mqtt.will_set(m_mosq, topic.constData(), int(m_options.willPayload.size()), m_options.willPayload.constData(),
                      1, true);
    }
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0) return refuse(UserMessage(MessageKey::MqttNoLoop, {}, errorText(mqtt, MOSQ_ERR_ERRNO)));
    m_network = std::thread([this] { serve(); });
    return true;
}

// One try at the connection, blocking (the library takes CONNECT's properties only so): stop()
// may cancel it while the broker does not answer.
int MqttClient::connectNow(bool first)
{
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
    int rc;
    if (first) {
        mosquitto_property* properties = nullptr;
        if (m_options.maximumPacketSize > 0)
            m_library->property_add_int32(&properties, MQTT_PROP_MAXIMUM_PACKET_SIZE, m_options.maximumPacketSize);
        const QByteArray host = m_options.broker.host.toUtf8();
        rc = m_library->connect_bind_v5(m_mosq, host.constData(), m_options.broker.port, m_options.keepAliveSeconds,
                                        nullptr, properties);
        m_library->property_free_all(&properties);
    } else {
        // Again with the same host and properties.
        rc = m_library->reconnect(m_mosq);
    }
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    ++m_failures;  // until the broker accepts it (onConnect)
    return rc;
}

void MqttClient::serve()
{
    const int rc = connectNow(true);
    if (rc != MOSQ_ERR_SUCCESS) {
        const QString reason = errorText(*m_library, rc);
        QMetaObject::invokeMethod(
            this, [this, reason] { emit connectionFailed(reason); }, Qt::QueuedConnection);
        // Nothing will make this connection work (the library refused its own arguments); else
        // the broker is not there yet, or its certificate was not trusted (the library's log has
        // said why), and it is tried again.
        if (rc != MOSQ_ERR_ERRNO && rc != MOSQ_ERR_EAI && rc != MOSQ_ERR_TLS) return;
    }
    while (!stopping()) {
        const int socket = m_library->socket(m_mosq);
        if (socket < 0) {
            if (!waitOrStop(reconnectDelayMs())) break;
            connectNow(false);
            continue;
        }
        pollfd fds[2] = {{socket, short(POLLIN | (m_library->want_write(m_mosq) ? POLLOUT : 0)), 0},
                         {m_wake, POLLIN, 0}};
        // Once a second at least, for the keep-alive's pings.
        if (::poll(fds, 2, 1000) < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) {
            // Cleared after the read: a wake() before the clear wrote nothing and is served by
            // the writes below; one after it writes the eventfd again. (Cleared before the read,
            // the read could take a wake()'s write and leave the flag set, and every later
            // wake() would then write nothing.)
            eventfd_t count = 0;
            eventfd_read(m_wake, &count);
            m_woken.store(false);
        }
        if (stopping()) break;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) readAll();
        if (m_library->socket(m_mosq) >= 0 && m_library->want_write(m_mosq)) m_library->loop_write(m_mosq, 1);
        if (m_library->socket(m_mosq) >= 0) m_library->loop_misc(m_mosq);
    }
    leave();
}

// Every packet that has come: the library reads one at a time, and what TLS has already taken
// off the socket would not wake poll() again.
void MqttClient::readAll()
{
    for (int i = 0; i < 1000 && m_library->socket(m_mosq) >= 0; ++i) {
        errno = 0;
        if (m_library->loop_read(m_mosq, 1) != MOSQ_ERR_SUCCESS || errno == EAGAIN || errno == EWOULDBLOCK) return;
    }
}

// Says DISCONNECT to the broker (so the will is not sent) and waits a little for it to go.
void MqttClient::leave()
{
    if (m_library->socket(m_mosq) < 0) return;
    m_library->disconnect(m_mosq);
    for (int i = 0; i < 50 && m_library->socket(m_mosq) >= 0 && m_library->want_write(m_mosq); ++i) {
        if (m_library->loop_write(m_mosq, 1) != MOSQ_ERR_SUCCESS) return;
        pollfd out{m_library->socket(m_mosq), POLLOUT, 0};
        if (out.fd >= 0) ::poll(&out, 1, 20);
    }
}

// After a loss the first try waits the base; each try the broker did not accept waits longer.
int MqttClient::reconnectDelayMs() const
{
    const unsigned n = std::max(m_failures, 1u);
    return int(std::min(m_delayBase * n * n, m_delayMost)) * 1000;
}

// Waits, or less when stop() is called; false when it was. A publish or a subscription meanwhile
// is taken off the eventfd and the wait goes on (it is sent once connected), else the eventfd
// would stay readable and every later wait end at once.
bool MqttClient::waitOrStop(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!stopping()) {
        pollfd woken{m_wake, POLLIN, 0};
        if (::poll(&woken, 1, int(deadline.remainingTime())) <= 0) return !stopping();
        eventfd_t count = 0;
        eventfd_read(m_wake, &count);
        m_woken.store(false);
    }
    return false;
}

bool MqttClient::stopping()
{
    std::lock_guard lock(m_mutex);
    return m_stopping;
}

void MqttClient::wake()
{
    if (m_wake >= 0 && !m_woken.exchange(true)) eventfd_write(m_wake, 1);
}

void MqttClient::subscribe(const QString& pattern, int qos)
{
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [known, knownQos] : m_subscriptions)
            if (known == pattern && knownQos == qos) return;
        m_subscriptions.append({pattern, qos});
    }
    if (m_mosq) m_library->subscribe(m_mosq, nullptr, pattern.toUtf8().constData(), qos);
    wake();
}

bool MqttClient::publish(const QString& topic, const QByteArray& payload, int qos, bool retain, int* messageId)
{
    if (!m_mosq) return false;
    const bool queued = m_library->publish(m_mosq, messageId, topic.toUtf8().constData(), int(payload.size()),
                                           payload.constData(), qos, retain) == MOSQ_ERR_SUCCESS;
    wake();
    return queued;
}

void MqttClient::stop()
{
    if (!m_mosq) return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    wake();
    if (m_network.joinable()) {
        // A try at a broker that does not answer would hold the stop for minutes; the thread
        // takes a cancel only while it tries.
        pthread_cancel(m_network.native_handle());
        m_network.join();
    }
    m_library->destroy(m_mosq);
    m_mosq = nullptr;
    if (m_wake >= 0) ::close(m_wake);
    m_wake = -1;
}

void MqttClient::onConnect(mosquitto* mosq, void* self, int rc, int, const mqtt5__property*)
{
    auto* client = static_cast<MqttClient*>(self);
    if (rc != 0) {
        const QString reason = QString::fromUtf8(client->m_library->reason_string(rc));
        const bool credentials = rc == MQTT_RC_BAD_USERNAME_OR_PASSWORD || rc == MQTT_RC_NOT_AUTHORIZED;
        QMetaObject::invokeMethod(
            client,
            [client, reason, credentials] {
                if (credentials) emit client->credentialsRefused();
                emit client->connectionFailed(reason);
            },
            Qt::QueuedConnection);
        return;
    }
    client->m_failures = 0;
    {
        std::lock_guard lock(client->m_mutex);
        for (const auto& [pattern, qos] : client->m_subscriptions)
            client->m_library->subscribe(mosq, nullptr, pattern.toUtf8().constData(), qos);
    }
    QMetaObject::invokeMethod(
        client, [client] { emit client->connected(); }, Qt::QueuedConnection);
}

void MqttClient::onDisconnect(mosquitto*, void* self, int rc)
{
    // Every lost connection draws its delays anew, so that the sites a broker's restart cut off
    // do not all come back in the same second.
    auto* client = static_cast<MqttClient*>(self);
    drawDelays(client->m_delayBase, client->m_delayMost);
    const QString reason = rc == 0 ? QStringLiteral("disconnected") : errorText(*client->m_library, rc);
    QMetaObject::invokeMethod(
        client, [client, reason] { emit client->disconnected(reason); }, Qt::QueuedConnection);
}

void MqttClient::onMessage(mosquitto*, void* self, const mosquitto_message* m)
{
    auto* client = static_cast<MqttClient*>(self);
    const QString topic = QString::fromUtf8(m->topic);
    // A deep copy, since the library frees the message when the callback returns, long before the
    // queued signal is handled.
    const QByteArray payload(static_cast<const char*>(m->payload), m->payloadlen);
    const bool retained = m->retain;
    // With the client as context, Qt drops the call if the object is destroyed before it is
    // delivered.
    QMetaObject::invokeMethod(
        client, [client, topic, payload, retained] { emit client->messageReceived(topic, payload, retained); },
        Qt::QueuedConnection);
}

// Each error line becomes connectionFailed(), at whatever stage the connection is.
void MqttClient::onLog(mosquitto*, void* self, int level, const char* text)
{
    // The library says why a connection failed (a certificate not trusted) only in its log.
    if (!(level & MOSQ_LOG_ERR)) return;
    auto* client = static_cast<MqttClient*>(self);
    const QString reason = QString::fromUtf8(text);
    QMetaObject::invokeMethod(
        client, [client, reason] { emit client->connectionFailed(reason); }, Qt::QueuedConnection);
}

// At QoS 0 the library calls this once the message is sent, with no acknowledgement from the
// broker.
void MqttClient::onPublish(mosquitto*, void* self, int messageId)
{
    auto* client = static_cast<MqttClient*>(self);
    QMetaObject::invokeMethod(
        client, [client, messageId] { emit client->delivered(messageId); }, Qt::QueuedConnection);
}
