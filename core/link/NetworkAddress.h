#pragma once
// The address of a sign behind a serial server on the network: tcp://HOST:PORT for a raw TCP
// server (bytes in, bytes out) and rfc2217://HOST:PORT for a Telnet server with the COM-port
// control option of RFC 2217. HOST may be a name, an IPv4 address or an IPv6 address in brackets.
#include "core/settings/Catalogue.h"

#include <QString>

#include <optional>

struct NetworkAddress {
    enum Protocol { RawTcp, Rfc2217 } protocol = RawTcp;
    QString host;
    quint16 port = 0;

    QString toString() const;
};

// Whether text starts as a network address does (tcp:// or rfc2217://), well formed or not.
bool isNetworkAddress(const QString& text);
// The address, or nothing with why when text is not a well-formed one: NETWORK_ADDRESS_INVALID
// with the text, and the reason as its detail (the catalogue key of the reason's words, such as
// "ADDRESS_NO_SCHEME", for a language that has its own).
std::optional<NetworkAddress> parseNetworkAddress(const QString& text, UserMessage* why = nullptr);
