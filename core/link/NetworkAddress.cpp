/*
 * Turns the text of a network address into protocol, host and port, and back into text. Parsing
 * settles the scheme first, then splits host from port, then checks the host's characters and last
 * the port's range. The first check that fails ends it with its own reason and catalogue key, so
 * the order decides which message a text with several mistakes gets.
 */
#include "core/link/NetworkAddress.h"

namespace {

const QLatin1String kTcp("tcp://");
const QLatin1String kRfc2217("rfc2217://");

bool isHexDigit(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

}  // namespace

QString NetworkAddress::toString() const
{
    const QString h = host.contains(u':') ? u'[' + host + u']' : host;
    return (protocol == RawTcp ? QString(kTcp) : QString(kRfc2217)) + h + u':' + QString::number(port);
}

bool isNetworkAddress(const QString& text)
{
    return text.startsWith(kTcp, Qt::CaseInsensitive) || text.startsWith(kRfc2217, Qt::CaseInsensitive);
}

std::optional<NetworkAddress> parseNetworkAddress(const QString& text, UserMessage* why)
{
    auto fail = [&](const QString& reason, const char* key) {
        if (why) {
            *why = UserMessage(MessageKey::NetworkAddressInvalid, {text}, reason);
            why->detailKey = QLatin1String(key);
        }
        return std::nullopt;
    };
    NetworkAddress a;
    QString rest;
    if (text.startsWith(kTcp, Qt::CaseInsensitive)) {
        a.protocol = NetworkAddress::RawTcp;
        rest = text.mid(kTcp.size());
    } else if (text.startsWith(kRfc2217, Qt::CaseInsensitive)) {
        a.protocol = NetworkAddress::Rfc2217;
        rest = text.mid(kRfc2217.size());
    } else {
        return fail(QStringLiteral("a network address starts with tcp:// or rfc2217://"), "ADDRESS_NO_SCHEME");
    }
    // Index in rest of the colon before the port; both branches must set it, as the port is read
    // from there.
    qsizetype colon;
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0) return fail(QStringLiteral("the IPv6 address lacks its closing bracket"), "ADDRESS_NO_BRACKET");
        // For [::1]:4001 close is 4, the host is the three characters ::1, and colon is 5.
        a.host = rest.mid(1, close - 1);
        colon = close + 1;
        if (colon >= rest.size() || rest[colon] != u':')
            return fail(QStringLiteral("the port number is missing"), "ADDRESS_NO_PORT");
    } else {
        // The last colon splits, so an unbracketed ::1:4001 leaves ::1 as host, and the character
        // check below then asks for brackets.
        colon = rest.lastIndexOf(u':');
        if (colon < 0) return fail(QStringLiteral("the port number is missing (HOST:PORT)"), "ADDRESS_NO_PORT");
        a.host = rest.left(colon);
    }
    if (a.host.isEmpty()) return fail(QStringLiteral("the host is missing"), "ADDRESS_NO_HOST");
    // A name or an IPv4 address: letters, digits, dots, hyphens (and underscores, which some
    // local names have). An IPv6 address, in its brackets: hexadecimal digits, colons, dots, and
    // a zone after %.
    const bool bracketed = rest.startsWith(u'[');
    if (bracketed && (!a.host.contains(u':') || a.host.startsWith(u'%') || a.host.count(u'%') > 1))
        return fail(QStringLiteral("the host is not a name or an address"), "ADDRESS_BAD_HOST");
    for (const QChar c : a.host) {
        const bool fits = bracketed ? (isHexDigit(c) || c == u':' || c == u'.' || c == u'%' || c.isLetterOrNumber())
                                    : (c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_');
        if (!fits)
            return bracketed || c != u':'
                       ? fail(QStringLiteral("the host is not a name or an address"), "ADDRESS_BAD_HOST")
                       : fail(QStringLiteral("an IPv6 address is written in brackets: [ADDRESS]:PORT"),
                              "ADDRESS_IPV6_BRACKETS");
    }
    bool ok = false;
    const uint port = rest.mid(colon + 1).toUInt(&ok);
    // An empty port fails the conversion. The range is checked before the cast to 16 bits, which
    // would turn 70000 into 4464.
    if (!ok || port == 0 || port > 65535)
        return fail(QStringLiteral("the port must be a number from 1 to 65535"), "ADDRESS_BAD_PORT");
    a.port = quint16(port);
    return a;
}
