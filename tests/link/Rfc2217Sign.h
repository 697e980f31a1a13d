#pragma once
// A sign behind an RFC 2217 serial server, in one object on a loopback port (a thread of its
// own), one connection at a time: it agrees to COM-port control (at once, after a while as a
// small slow server does, or not: it refuses), takes the Telnet commands out of what arrives,
// counts the COM-port purges, and answers the frames as the simulated sign does (misbehaving on
// request).
#include "simulator/SignPeer.h"

#include <atomic>
#include <thread>

class Rfc2217Sign {
public:
    enum ComPort { Agrees, Refuses };
    explicit Rfc2217Sign(const Misbehaviour& misbehaviour = Misbehaviour(), ComPort comPort = Agrees,
                         int answerAfterMs = 0);
    ~Rfc2217Sign();
    Rfc2217Sign(const Rfc2217Sign&) = delete;
    Rfc2217Sign& operator=(const Rfc2217Sign&) = delete;

    quint16 port() const { return m_port; }
    int purges() const { return m_purges; }
    int frames() const { return m_frames; }

private:
    void serve();

    Misbehaviour m_misbehaviour;
    ComPort m_comPort;
    int m_answerAfterMs;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<int> m_purges{0};
    std::atomic<int> m_frames{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
