/*
 * Turns a broker URL into host, port and TLS flag and back into text, refusing other schemes,
 * credentials and a path longer than a single slash.
 */
#include "core/fleet/BrokerAddress.h"

#include <QUrl>

QString BrokerAddress::toString() const
{
    // The host is kept without the brackets of an IPv6 address, and its colons would run into the
    // port's: ::1 with port 1883 is written [::1]:1883.
    const QString h = host.contains(u':') ? u'[' + host + u']' : host;
    return QStringLiteral("%1://%2:%3").arg(tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), h).arg(port);
}

std::optional<BrokerAddress> parseBrokerAddress(const QString& url, UserMessage* why)
{
    auto refuse = [why](UserMessage reason) -> std::optional<BrokerAddress> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    const QUrl u(url, QUrl::StrictMode);
    BrokerAddress a;
    if (u.scheme() == QLatin1String("mqtts")) a.tls = true;
    else if (u.scheme() != QLatin1String("mqtt")) return refuse(UserMessage(MessageKey::BrokerScheme));
    if (!u.isValid() || u.host().isEmpty()) return refuse(UserMessage(MessageKey::BrokerNoHost, {url}));
    if (!u.userName().isEmpty() || !u.password().isEmpty()) return refuse(UserMessage(MessageKey::BrokerCredentials));
    if (!u.path().isEmpty() && u.path() != QLatin1String("/")) return refuse(UserMessage(MessageKey::BrokerPath));
    a.host = u.host();
    // The scheme decides the default, so tls must be settled by now: an mqtts URL without a port
    // gets 8883.
    a.port = u.port(a.tls ? 8883 : 1883);
    if (a.port <= 0 || a.port > 65535) return refuse(UserMessage(MessageKey::BrokerPort, {QString::number(a.port)}));
    return a;
}
