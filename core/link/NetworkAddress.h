#pragma once
// The address of a sign behind a serial server on the network: tcp://HOST:PORT for a raw TCP
// server (bytes in, bytes out) and rfc2217://HOST:PORT for a Telnet server with the COM-port
// control option of RFC 2217. HOST may be a name, an IPv4 address or an IPv6 address in brackets.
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
// Why a text is no network address: the reason in words, and the catalogue key of those words
// for a language that has its own ("ADDRESS_NO_SCHEME").
struct AddressFault {
    QString reason;
    QString key;
};

// The address, or nothing with the reason ("TEXT: reason") when text is not a well-formed one.
std::optional<NetworkAddress> parseNetworkAddress(const QString& text, QString* error = nullptr,
                                                  AddressFault* fault = nullptr);
