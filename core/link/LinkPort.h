#pragma once
// LinkPort: what the link needs of a line to the sign, whatever carries it (a serial device, a
// serial server on the network). Opening, line settings, a read with a total time-out, purging,
// writing and reading, blocking or not; and a frame's bytes and the judging of a reply. Every
// operation returns PortError::None or the kind of its failure, and keeps the whole error (with
// the system's errno) for lastError().
#include "core/link/LinkResult.h"
#include "core/link/PortError.h"

#include <QByteArrayView>
#include <QString>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>

class LinkPort {
public:
    static constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

    // Parity and stop bit codes of configure.
    enum Parity { kNoParity = 0, kOddParity = 1, kEvenParity = 2, kMarkParity = 3, kSpaceParity = 4 };
    enum StopBits { kOneStopBit = 0, kOne5StopBits = 1, kTwoStopBits = 2 };

    LinkPort() = default;
    LinkPort(const LinkPort&) = delete;
    LinkPort& operator=(const LinkPort&) = delete;
    virtual ~LinkPort() = default;

    // Opens the line named by address.
    virtual PortError::Kind open(const QString& address) = 0;
    virtual PortError::Kind close() = 0;
    virtual PortError::Kind configure(std::uint32_t baudRate, std::uint8_t byteSize, std::uint8_t parity,
                                      std::uint8_t stopBits) = 0;
    // A read ends when its count has arrived or totalMs after it began (0 and 1 both mean 1 ms).
    virtual PortError::Kind setReadTimeout(std::uint32_t totalMs) = 0;
    // Throws away what waits to be received and what waits to be sent, at both ends of the line:
    // done when the line is opened and before a frame is tried again.
    virtual PortError::Kind purge() = 0;
    // Throws away what has arrived and not been read (a late reply), asking nothing of the far
    // end: done before every frame. A serial line has no far end to ask, so it purges.
    virtual PortError::Kind discardReceived() { return purge(); }
    // Writes all count bytes or reports why not; written receives what went out.
    virtual PortError::Kind write(const void* data, std::uint32_t count, std::uint32_t* written = nullptr,
                                  std::uint32_t waitMs = kInfinite) = 0;
    // Reads up to count bytes by the read time-out rules; read receives how many arrived.
    virtual PortError::Kind read(void* buffer, std::uint32_t count, std::uint32_t* read = nullptr,
                                 std::uint32_t waitMs = kInfinite) = 0;
    virtual bool isOpen() const = 0;

    const PortError& lastError() const { return m_lastError; }
    // The last error as words.
    QString lastErrorText() const { return m_lastError.text(); }

    // Frames: command, length, payload, checksum; the reply is always 4 bytes.
    static std::uint8_t computeChecksum(std::uint8_t command, std::uint8_t length, const std::uint8_t* payload);
    static QByteArray frameBytes(std::uint8_t command, std::uint8_t length, const std::uint8_t* payload);
    // How a reply of count bytes to command is judged (LINK_NO_REPLY when none came).
    static LinkResult judgeReply(std::uint8_t command, const std::uint8_t* reply, std::uint32_t count);

    // For lines that run side by side on one thread (TransferSession): the descriptor to wait
    // on, the bytes of a frame as the line carries them, a write of what the line takes now and
    // a read of what has arrived, neither of which waits.
    virtual int descriptor() const = 0;
    virtual QByteArray lineBytes(const QByteArray& frame) const { return frame; }
    virtual PortError::Kind writeAvailable(const char* bytes, std::uint32_t count, std::uint32_t* taken) = 0;
    virtual PortError::Kind readAvailable(void* buffer, std::uint32_t count, std::uint32_t* got) = 0;
    // Whether bytes already read from the descriptor wait to be taken (readAvailable gives them
    // without the descriptor being readable).
    virtual bool holdsReceived() const { return false; }
    // Records that a wait for the line ran out (the operation was given up).
    PortError::Kind giveUpAsTimedOut() { return fail(PortError::TimedOut); }
    // The read time-out setReadTimeout set (0: none) and the line's speed (0: unknown).
    std::uint32_t readTimeoutMs() const { return m_readTotalMs; }
    std::uint32_t lineBaud() const { return m_lineBaud; }

    // A frame takes at most a second and a quarter on the wire even at 300 baud. A line that
    // takes none of it for this long beyond its wire time (a peer that stopped reading, a
    // stalled flow control) is a failed write, not a reason to wait forever.
    static constexpr std::uint32_t kFrameWriteWaitMs = 2000;

    // Milliseconds that count bytes take on a line of baud (start bit, 8 data bits, stop bit),
    // rounded up.
    static std::uint32_t wireTimeMs(std::uint32_t bytes, std::uint32_t baud);

    // Called with every frame written (outgoing) and every reply read, for tracing.
    std::function<void(bool outgoing, QByteArrayView bytes)> trace;

protected:
    PortError::Kind succeed();
    PortError::Kind fail(PortError::Kind kind, const QString& detail = QString());
    PortError::Kind fail(const PortError& error);
    PortError::Kind failErrno(int systemErrno = errno);

    // The line's speed as configure set it (0: unknown, no wire time is allowed for).
    std::uint32_t m_lineBaud = 0;
    // The total read time-out (0: none).
    std::uint32_t m_readTotalMs = 0;

private:
    PortError m_lastError;
};

// The port object for an address: tcp://HOST:PORT and rfc2217://HOST:PORT are serial servers on
// the network; anything else is a serial device path.
std::unique_ptr<LinkPort> makeLinkPort(const QString& address);
