#pragma once
// NetworkPort: the line to a sign behind a serial server on the network, with the serial port's
// contract (LinkPort): a read with a total time-out, what arrived late discarded before each
// frame, every result reported with the system's reason. tcp://HOST:PORT is a raw server: bytes in, bytes out.
// rfc2217://HOST:PORT is a Telnet server with the COM-port control option: configure sets baud
// rate, data bits, parity and stop bits on the server's serial line, and purge (at open and
// before a retry) empties the server's buffers as well as what has arrived here.
//
// Nothing waits forever: the name lookup, the connection and the server's answer to COM-port
// control each have a bounded time (kConnectTimeoutMs), and a server that closes the connection
// ends the read or write at once. A server that refuses COM-port control is told from one that
// does not answer. Nothing that runs beside other signs' lines waits on a server that does not
// read: an option it asks for again and again is declined once, and the purge before a retry
// goes out ahead of the frame as the server takes it.
#include "core/link/LinkPort.h"
#include "core/link/NetworkAddress.h"
#include "core/link/TelnetReceiver.h"

#include <QByteArray>
#include <QList>
#include <QPair>

class NetworkPort : public LinkPort {
public:
    // The longest a name lookup, and then the connection, may take.
    static constexpr int kConnectTimeoutMs = 5000;
    // How long the Telnet server has to agree to COM-port control (a small server that serves one
    // connection at a time may answer late, as it accepts late).
    static constexpr int kNegotiationTimeoutMs = kConnectTimeoutMs;

    NetworkPort() = default;
    ~NetworkPort() override;

    PortError::Kind open(const QString& address) override;
    PortError::Kind close() override;
    PortError::Kind configure(std::uint32_t baudRate, std::uint8_t byteSize, std::uint8_t parity,
                              std::uint8_t stopBits) override;
    PortError::Kind setReadTimeout(std::uint32_t totalMs) override;
    PortError::Kind purge() override;
    PortError::Kind discardReceived() override;
    PortError::Kind write(const void* data, std::uint32_t count, std::uint32_t* written = nullptr,
                          std::uint32_t waitMs = kInfinite) override;
    PortError::Kind read(void* buffer, std::uint32_t count, std::uint32_t* read = nullptr,
                         std::uint32_t waitMs = kInfinite) override;
    bool isOpen() const override { return m_fd >= 0; }
    int descriptor() const override { return m_fd; }
    // Over RFC 2217 a data byte 255 (Telnet's IAC) is doubled.
    QByteArray lineBytes(const QByteArray& frame) const override;
    PortError::Kind writeAvailable(const char* bytes, std::uint32_t count, std::uint32_t* taken) override;
    PortError::Kind readAvailable(void* buffer, std::uint32_t count, std::uint32_t* got) override;
    bool holdsReceived() const override { return !m_data.isEmpty(); }

    const NetworkAddress& address() const { return m_address; }

private:
    PortError::Kind connect(int timeoutMs);
    PortError::Kind negotiate();
    void acknowledgeAtOnce();
    PortError::Kind sendRaw(const QByteArray& bytes, int timeoutMs);
    // Waits up to timeoutMs for bytes from the server and takes them in (Telnet commands are
    // answered and removed; data goes to m_data). 0 when something arrived or the wait ran out.
    PortError::Kind receive(int timeoutMs);
    void takeIn(const char* bytes, qsizetype n);
    // Moves up to count received data bytes into buffer; how many.
    std::uint32_t takeReceived(void* buffer, std::uint32_t count);
    void answer(unsigned char verb, unsigned char option);
    // Sends what control bytes wait (a purge, an answer) as far as the server takes them now.
    PortError::Kind flushControl();
    PortError::Kind sendComPortCommand(unsigned char command, const QByteArray& value);

    NetworkAddress m_address;
    int m_fd = -1;
    QByteArray m_data;  // data bytes received and not read yet

    TelnetReceiver m_telnet;
    int m_comPortAnswer = 0;  // 1 the server agreed to COM-port control, -1 it refused
    QByteArray m_control;     // Telnet bytes of ours not yet taken by the server, sent before data
    QList<QPair<unsigned char, unsigned char>> m_declined;  // the requests answered already
};
