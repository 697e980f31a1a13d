#pragma once
// A network peer that misbehaves, on a loopback port, in a thread of its own: it accepts each
// connection and then babbles without end, hangs up at once, or floods Telnet option requests
// while reading nothing. It stops when destroyed.
#include <QByteArray>

#include <atomic>
#include <thread>

class HostileServer {
public:
    enum Behaviour {
        Babble,  // sends its preamble, then zeros for as long as the peer reads
        HangUp,  // closes each connection as soon as it is accepted
        // an RFC 2217 server that agrees to COM-port control, then asks for one option after
        // another without end and never reads what comes
        FloodOptions,
    };
    explicit HostileServer(Behaviour behaviour, QByteArray preamble = QByteArray());
    ~HostileServer();
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    quint16 port() const { return m_port; }

private:
    void serve();

    Behaviour m_behaviour;
    QByteArray m_preamble;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
