/*
 * Turns a command's broker options into client settings, then connects and publishes, blocking the
 * command while Qt's event loop runs. A command adds the options before parsing, reads them into
 * the client's options and topics, connects, and only then publishes. Connecting and publishing
 * both watch the client's signals through lambdas that set local flags, and spin the same wait
 * loop until a flag changes or time runs out.
 */
#include "cli/BrokerOptions.h"

#include "core/fleet/ImagePayload.h"
#include "core/fleet/PasswordFile.h"

#include <QCoreApplication>
#include <QFile>

namespace {

constexpr int kConnectWaitMs = 10000;

}  // namespace

void BrokerOptions::addTo(CommandLine& cl, bool withTarget) const
{
    cl.parser().addOptions({broker, user, passwordFile, caFile, certFile, keyFile, prefix});
    if (withTarget) cl.parser().addOption(to);
}

bool BrokerOptions::readTarget(CommandLine& cl, PublishTarget& target) const
{
    // The target must split into exactly two parts: "group/all" gives a group named all with an
    // empty site, "site1/sign3" gives a site and a sign, and "a/b/c" is a usage error. The word
    // group in first place always means a group, so a site of that name can't be addressed.
    const QStringList parts = cl.parser().value(to).split(u'/');
    target = PublishTarget();
    target.group = parts.size() == 2 && parts[0] == QLatin1String("group");
    if (parts.size() != 2 || (!target.group && !isTopicName(parts[0])) || !isTopicName(parts[1])) {
        cl.usageError(QStringLiteral("--to names SITE/SIGN or group/GROUP"));
        return false;
    }
    if (!target.group) target.site = parts[0];
    target.name = parts[1];
    return true;
}

bool publishRetained(MqttClient& client, const QString& topic, const QByteArray& payload)
{
    return publishDelivered(client, topic, payload, true);
}

bool publishDelivered(MqttClient& client, const QString& topic, const QByteArray& payload, bool retain)
{
    int messageId = 0;
    bool delivered = false;
    // Connected before the publish so that no delivery signal is missed; the id comparison keeps
    // another message's delivery from ending this wait. The lambda holds references to locals, so
    // it has to be disconnected before returning.
    const QMetaObject::Connection watch =
        QObject::connect(&client, &MqttClient::delivered, [&](int id) { delivered = delivered || id == messageId; });
    const bool ok = client.publish(topic, payload, 1, retain, &messageId) &&
                    waitUntil([&] { return delivered; }, QDeadlineTimer(10000));
    QObject::disconnect(watch);
    return ok;
}

int BrokerOptions::read(CommandLine& cl, MqttClient::Options& o, FleetTopics& topics) const
{
    UserMessage why;
    const auto address = parseBrokerAddress(cl.parser().value(broker), &why);
    if (!address) return cl.usageError(QStringLiteral("--broker: %1").arg(messageLine(currentLanguageSection(), why)));
    o.broker = *address;
    o.user = cl.parser().value(user);
    o.caFile = cl.parser().value(caFile);
    o.certFile = cl.parser().value(certFile);
    o.keyFile = cl.parser().value(keyFile);
    // The desk takes states and images, never more than an image payload.
    o.maximumPacketSize = quint32(kLargestImagePayload + kPacketOverhead);
    if (cl.parser().isSet(prefix)) topics.prefix = cl.parser().value(prefix);
    const QString file = cl.parser().value(passwordFile);
    // A named file takes precedence, and a failure to read it ends the command without falling
    // back to the environment variable. An empty password is refused from the file but accepted
    // from the environment.
    if (file.isEmpty()) {
        o.password = qEnvironmentVariable("LUCEBOX_MQTT_PASSWORD");
        return kExitOk;
    }
    o.password = readPasswordFile(file, &why, nullptr);
    if (o.password.isEmpty()) {
        printMessage(why);
        return kExitInputRefused;
    }
    return kExitOk;
}

bool waitUntil(const std::function<bool()>& done, QDeadlineTimer deadline)
{
    // The condition is tested before the deadline, so one that already holds succeeds even with an
    // expired timer.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

bool connectToBroker(MqttClient& client, const BrokerAddress& broker, UserMessage* why)
{
    bool connected = false;
    QStringList failures;
    // A refusal, or a connection lost before it was made (a certificate not trusted), ends the wait;
    // the library may say why in more than one message (the TLS error, then the lost connection).
    auto fail = [&](const QString& r) {
        if (!connected && !failures.contains(r)) failures << r;
    };
    const auto a = QObject::connect(&client, &MqttClient::connected, [&] { connected = true; });
    const auto b = QObject::connect(&client, &MqttClient::connectionFailed, fail);
    const auto c = QObject::connect(&client, &MqttClient::disconnected, fail);
    UserMessage refusal;
    bool ok = client.start(&refusal);
    if (ok) {
        waitUntil([&] { return connected || !failures.isEmpty(); }, QDeadlineTimer(kConnectWaitMs));
        // The condition never holds, so this just runs the event loop for 200 ms more to let later
        // messages join the first reason.
        if (!connected && !failures.isEmpty()) waitUntil([] { return false; }, QDeadlineTimer(200));
        ok = connected;
        refusal =
            failures.isEmpty()
                ? UserMessage(MessageKey::BrokerNoAnswer, {broker.toString(), QString::number(kConnectWaitMs / 1000)})
                : UserMessage(MessageKey::BrokerUnreachable, {broker.toString()}, failures.join(QStringLiteral("; ")));
    }
    QObject::disconnect(a);
    QObject::disconnect(b);
    QObject::disconnect(c);
    // The caller's message is written on failure only; after a success it keeps its old value.
    if (!ok && why) *why = refusal;
    return ok;
}
