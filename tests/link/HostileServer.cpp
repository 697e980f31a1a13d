/*
 * Runs a TCP listener on a loopback port whose thread takes one connection at a time and mistreats
 * it in the chosen manner. The constructor binds, learns the port and then starts the thread, so
 * m_port is settled before serve() runs. The polls wait at most 50 ms, which lets the destructor's
 * m_stop be noticed; it joins before closing the listener that serve() still uses.
 */
#include "tests/link/HostileServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

HostileServer::HostileServer(Behaviour behaviour, QByteArray preamble)
    : m_behaviour(behaviour), m_preamble(std::move(preamble))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The smallest receive buffer: a peer that never reads is full after a few bytes.
    if (m_behaviour == FloodOptions) {
        // Must be set before listen(): accepted sockets inherit the size from the listener.
        const int small = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    // The port is still zero here, so the kernel picks a free one and getsockname() reads it back.
    // On failure port() stays 0 and no thread starts, hence joinable() in the destructor.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 8) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

HostileServer::~HostileServer()
{
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_listener >= 0) ::close(m_listener);
}

void HostileServer::serve()
{
    while (!m_stop) {
        pollfd waiting = {m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) continue;
        const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) continue;
        if (m_behaviour == Babble) {
            static const char zeros[65536] = {};
            bool open = ::send(peer, m_preamble.constData(), size_t(m_preamble.size()), MSG_NOSIGNAL) >= 0;
            while (open && !m_stop) {
                pollfd writable = {peer, POLLOUT, 0};
                if (::poll(&writable, 1, 50) <= 0) continue;
                // EAGAIN means the connection is full for now, so the loop polls again; another
                // error ends it.
                open = ::send(peer, zeros, sizeof zeros, MSG_NOSIGNAL | MSG_DONTWAIT) >= 0 || errno == EAGAIN;
            }
        } else if (m_behaviour == FloodOptions) {
            // Agrees at once (the host asks for COM-port control first), then asks and asks.
            QByteArray flood("\xFF\xFD\x2C");  // IAC DO COM-PORT-OPTION
            // 253 requests of 3 bytes, 759 in all; 44 was already asked for above.
            for (int option = 0; option < 256; ++option)
                if (option != 0 && option != 3 && option != 44) flood.append("\xFF\xFD").append(char(option));
            bool open = ::send(peer, flood.constData(), 3, MSG_NOSIGNAL) >= 0;
            while (open && !m_stop) {
                pollfd writable = {peer, POLLOUT, 0};
                if (::poll(&writable, 1, 50) <= 0) continue;
                open =
                    ::send(peer, flood.constData() + 3, size_t(flood.size() - 3), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0 ||
                    errno == EAGAIN;
            }
        }
        ::close(peer);
    }
}
