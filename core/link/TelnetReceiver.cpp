#include "core/link/TelnetReceiver.h"

void TelnetReceiver::reset()
{
    m_state = State::Data;
    m_verb = 0;
    m_sub.clear();
}

void TelnetReceiver::takeIn(const char* bytes, qsizetype n, QByteArray& data)
{
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        switch (m_state) {
        case State::Data:
            if (c == kIac) m_state = State::Iac;
            else data.append(char(c));
            break;
        case State::Iac:
            if (c == kIac) {
                data.append(char(c));  // a doubled 255 is one data byte
                m_state = State::Data;
            } else if (c == kWill || c == kWont || c == kDo || c == kDont) {
                m_verb = c;
                m_state = State::Option;
            } else if (c == kSb) {
                m_sub.clear();
                m_state = State::Sub;
            } else {
                m_state = State::Data;  // a command without option: nothing to do
            }
            break;
        case State::Option:
            if (optionRequested) optionRequested(m_verb, c);
            m_state = State::Data;
            break;
        case State::Sub:
            if (c == kIac) m_state = State::SubIac;
            else if (m_sub.size() < kLongestSubnegotiation) m_sub.append(char(c));
            break;
        case State::SubIac:
            // The server's answers and notices (line and modem state) are taken and dropped.
            if (c == kSe) {
                if (subnegotiationReceived) subnegotiationReceived(m_sub);
                m_state = State::Data;
            } else {
                // IAC IAC inside a subnegotiation is one 255 of its value.
                if (m_sub.size() < kLongestSubnegotiation) m_sub.append(char(c));
                m_state = State::Sub;
            }
            break;
        }
    }
}
