/*
 * Plays a simulated sign behind a Telnet serial server on a loopback port. One thread serves one
 * connection at a time, each with a fresh SignPeer and TelnetReceiver, while the purge and frame
 * counts run on across connections. Received bytes go through takeIn(), with callbacks for option
 * offers and subnegotiations; the data it yields feeds the sign, whose replies go back to the
 * host. The 50 ms polls let m_stop be noticed, and the destructor joins before closing the
 * listener.
 */
#include "tests/link/Rfc2217Sign.h"

#include "core/link/TelnetReceiver.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr unsigned char kComPort = 44;
constexpr unsigned char kPurgeData = 12;

}  // namespace

Rfc2217Sign::Rfc2217Sign(const Misbehaviour& misbehaviour, ComPort comPort, int answerAfterMs)
    : m_misbehaviour(misbehaviour), m_comPort(comPort), m_answerAfterMs(answerAfterMs)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding to port 0 lets the kernel choose; if a step fails, port() stays 0 and no thread
    // starts.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 4) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

Rfc2217Sign::~Rfc2217Sign()
{
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_listener >= 0) ::close(m_listener);
}

void Rfc2217Sign::serve()
{
    // Started once, outside the connection loop, so the microsecond times given to the signs keep
    // rising from one connection to the next.
    QElapsedTimer clock;
    clock.start();
    while (!m_stop) {
        pollfd waiting = {m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) continue;
        const int host = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (host < 0) continue;
        SignPeer sign(m_misbehaviour);
        TelnetReceiver telnet;
        telnet.optionRequested = [this, host](unsigned char verb, unsigned char option) {
            if (verb == TelnetReceiver::kWill && option == kComPort) {
                // Sleeps on the serving thread: until the answer is sent nothing more is read, and
                // the destructor has to wait it out.
                if (m_answerAfterMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_answerAfterMs));
                const char answer[3] = {char(TelnetReceiver::kIac),
                                        char(m_comPort == Agrees ? TelnetReceiver::kDo : TelnetReceiver::kDont),
                                        char(kComPort)};
                ::send(host, answer, 3, MSG_NOSIGNAL);
            }
        };
        telnet.subnegotiationReceived = [this](const QByteArray& sub) {
            // The first byte is the option, the second the command; the size test guards both
            // reads.
            if (sub.size() >= 2 && uchar(sub[0]) == kComPort && uchar(sub[1]) == kPurgeData) ++m_purges;
        };
        while (!m_stop) {
            pollfd readable = {host, POLLIN, 0};
            if (::poll(&readable, 1, 50) <= 0) continue;
            char bytes[4096];
            const ssize_t n = ::recv(host, bytes, sizeof bytes, 0);
            if (n <= 0) break;
            QByteArray data;
            telnet.takeIn(bytes, n, data);
            for (const FrameEvent& e : sign.feed(data, clock.nsecsElapsed() / 1000)) {
                ++m_frames;
                QByteArray reply = e.reply;
                // Telnet reads a lone 0xFF as the start of a command, so a data byte FF must
                // travel as FF FF.
                reply.replace("\xFF", "\xFF\xFF");
                if (!reply.isEmpty()) ::send(host, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
            }
        }
        ::close(host);
    }
}
