/*
 * Converts between a broker's URL and its host, port and TLS flag. Parsing checks the scheme
 * first, since it decides both TLS and the default port, and then refuses whatever the struct has
 * no field for, so nothing in the URL is dropped silently.
 */
#include "core/fleet/BrokerAddress.h"

#include <QUrl>

QString BrokerAddress::toString() const
{
    const QString h = host.contains(u':') ? u'[' + host + u']' : host;
    return QStringLiteral("%1://%2:%3").arg(tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), h).arg(port);
}

std::optional<BrokerAddress> parseBrokerAddress(const QString& url, QString* why)
{
    auto refuse = [why](const QString& reason) -> std::optional<BrokerAddress> {
        if (why) *why = reason;
        return std::nullopt;
    };
    const QUrl u(url, QUrl::StrictMode);
    BrokerAddress a;
    if (u.scheme() == QLatin1String("mqtts")) a.tls = true;
    else if (u.scheme() != QLatin1String("mqtt"))
        return refuse(QStringLiteral("a broker's address starts with mqtt:// or mqtts://"));
    if (!u.isValid() || u.host().isEmpty()) return refuse(QStringLiteral("%1 names no host").arg(url));
    if (!u.userName().isEmpty() || !u.password().isEmpty())
        return refuse(QStringLiteral("the user and password are not part of the address"));
    if (!u.path().isEmpty() && u.path() != QLatin1String("/"))
        return refuse(QStringLiteral("a broker's address has no path"));
    a.host = u.host();
    a.port = u.port(a.tls ? 8883 : 1883);
    if (a.port <= 0 || a.port > 65535) return refuse(QStringLiteral("port %1 is outside 1 to 65535").arg(a.port));
    return a;
}
