#pragma once
// What a Telnet server (RFC 854, with the COM-port control option of RFC 2217) sends, taken
// apart: data bytes (a doubled 255 is one 255), option requests (WILL, WONT, DO, DONT) handed
// to the owner to answer, and subnegotiations handed over too, each kept to a few bytes.
// Whatever arrives, in pieces of any size, the receiver stays in a defined state and keeps no
// more than a subnegotiation's bound besides the data it hands out.
#include <QByteArray>

#include <functional>

class TelnetReceiver {
public:
    static constexpr unsigned char kIac = 255;
    static constexpr unsigned char kDont = 254;
    static constexpr unsigned char kDo = 253;
    static constexpr unsigned char kWont = 252;
    static constexpr unsigned char kWill = 251;
    static constexpr unsigned char kSb = 250;
    static constexpr unsigned char kSe = 240;
    static constexpr qsizetype kLongestSubnegotiation = 64;

    // Called for each option request, with the verb and the option.
    std::function<void(unsigned char verb, unsigned char option)> optionRequested;
    // Called for each subnegotiation (what stood between SB and SE, cut to its bound).
    std::function<void(const QByteArray& subnegotiation)> subnegotiationReceived;

    // Takes in bytes from the server; the data bytes among them are appended to data.
    void takeIn(const char* bytes, qsizetype n, QByteArray& data);
    // Back to the start (a new connection).
    void reset();

private:
    enum class State { Data, Iac, Option, Sub, SubIac } m_state = State::Data;
    unsigned char m_verb = 0;
    QByteArray m_sub;
};
