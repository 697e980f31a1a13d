#pragma once
// LinkPort: what the link needs of a line to the sign, whatever carries it (a serial device, a
// serial server on the network). Opening, line settings, a read with a total time-out, purging,
// writing and reading; and on top of those the frame operations: one command frame out, one
// four-byte reply in, judged. Every operation returns 0 or an error code, also kept in
// lastError(): the codes below, or an errno value for what the system refused.
#include "core/link/LinkResult.h"

#include <QByteArrayView>
#include <QString>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>

class LinkPort {
public:
    static constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

    // Error codes of the ports' own (beside errno values).
    static constexpr int kErrorInvalidFunction = 1;        // a finite wait on a port opened without it
    static constexpr int kErrorInvalidHandle = 6;          // the port is closed
    static constexpr int kErrorNotSerialDevice = 20;       // the path names no serial line
    static constexpr int kErrorOwnTerminal = 21;           // the path names the program's own terminal
    static constexpr int kErrorNotSupported = 50;          // no counterpart on this platform
    static constexpr int kErrorAlreadyInitialized = 1247;  // Open on an open port
    static constexpr int kErrorTimeout = 1460;             // a wait ran out; the I/O was given up
    static constexpr int kErrorInvalidArg = int(0x80070057u);

    // Parity and stop bit codes of Configure.
    enum Parity { kNoParity = 0, kOddParity = 1, kEvenParity = 2, kMarkParity = 3, kSpaceParity = 4 };
    enum StopBits { kOneStopBit = 0, kOne5StopBits = 1, kTwoStopBits = 2 };

    LinkPort() = default;
    LinkPort(const LinkPort&) = delete;
    LinkPort& operator=(const LinkPort&) = delete;
    virtual ~LinkPort() = default;

    // Opens the line named by address. The queue sizes are accepted and not applied.
    virtual int Open(const QString& address, std::uint32_t inQueueSize = 0, std::uint32_t outQueueSize = 0,
                     bool overlapped = true) = 0;
    virtual int Close() = 0;
    virtual int Configure(std::uint32_t baudRate, std::uint8_t byteSize, std::uint8_t parity,
                          std::uint8_t stopBits) = 0;
    // A read ends when its count has arrived or totalMs after it began (0 and 1 both mean 1 ms).
    virtual int SetReadTimeout(std::uint32_t totalMs) = 0;
    // Throws away what waits to be received and what waits to be sent.
    virtual int Purge() = 0;
    // Writes all count bytes or reports why not; written receives what went out.
    virtual int Write(const void* data, std::uint32_t count, std::uint32_t* written = nullptr,
                      std::uint32_t waitMs = kInfinite) = 0;
    // Reads up to count bytes by the read time-out rules; read receives how many arrived.
    virtual int Read(void* buffer, std::uint32_t count, std::uint32_t* read = nullptr,
                     std::uint32_t waitMs = kInfinite) = 0;
    virtual bool IsOpen() const = 0;

    int lastError() const { return m_lastError; }
    bool lastErrorIsSystem() const { return m_lastErrorIsSystem; }
    // The last error as words: the system's text for an errno value, else the port's own.
    virtual QString lastErrorText() const;

    // Frames: command, length, payload, checksum; the reply is always 4 bytes.
    static std::uint8_t ComputeChecksum(std::uint8_t command, std::uint8_t length, const std::uint8_t* payload);
    LinkResult WriteFrame(std::uint8_t command, std::uint8_t length, const std::uint8_t* payload,
                          std::uint8_t checksum);
    LinkResult ReadReply(std::uint8_t command);
    // Purge, write the frame, read and judge the reply. The reply's time-out starts once the
    // frame has had time to cross the line at the configured speed, and allows the reply its
    // own time on the wire: TIMEOUT stays the time the sign has to answer, at every baud rate.
    LinkResult ExchangeFrame(std::uint8_t command, std::uint8_t length, const std::uint8_t* payload);

    // Milliseconds that count bytes take on a line of baud (start bit, 8 data bits, stop bit),
    // rounded up.
    static std::uint32_t WireTimeMs(std::uint32_t bytes, std::uint32_t baud);

    // Called with every frame written (outgoing) and every reply read, for tracing.
    std::function<void(bool outgoing, QByteArrayView bytes)> trace;

protected:
    int Succeed();
    int Fail(int code, bool system);
    int FailErrno() { return Fail(errno, true); }

    // The line's speed as Configure set it (0: unknown, no wire time is allowed for).
    std::uint32_t m_lineBaud = 0;
    // Milliseconds the next Read may run beyond its total time-out (the wire time of a frame
    // and its reply); every Read uses it up.
    std::uint32_t m_nextReadGraceMs = 0;
    // Whether reads and writes take finite waits (a port opened for overlapped use).
    bool m_overlapped = true;

private:
    int m_lastError = 0;
    bool m_lastErrorIsSystem = false;
};

// The port object for an address: tcp://HOST:PORT and rfc2217://HOST:PORT are serial servers on
// the network; anything else is a serial device path.
std::unique_ptr<LinkPort> MakeLinkPort(const QString& address);
