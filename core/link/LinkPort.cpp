// The frame operations every port shares: one command frame out, one four-byte reply in.
#include "core/link/LinkPort.h"

#include "core/link/NetworkAddress.h"
#include "core/link/NetworkPort.h"
#include "core/link/SerialPort.h"

#include <algorithm>
#include <cstring>

int LinkPort::Succeed()
{
    m_lastError = 0;
    m_lastErrorIsSystem = false;
    return 0;
}

int LinkPort::Fail(int code, bool system)
{
    m_lastError = code;
    m_lastErrorIsSystem = system;
    return code;
}

QString LinkPort::lastErrorText() const
{
    if (m_lastErrorIsSystem) return QString::fromLocal8Bit(std::strerror(m_lastError));
    switch (m_lastError) {
    case 0: return QStringLiteral("Success");
    case kErrorInvalidFunction: return QStringLiteral("A finite wait needs a port opened for it");
    case kErrorInvalidHandle: return QStringLiteral("The port is not open");
    case kErrorNotSerialDevice: return QStringLiteral("This is not a serial port or a pseudo-terminal");
    case kErrorOwnTerminal: return QStringLiteral("This is the program's own terminal, not a line to a sign");
    case kErrorNotSupported: return QStringLiteral("Not supported on this platform");
    case kErrorAlreadyInitialized: return QStringLiteral("The port is already open");
    case kErrorTimeout: return QStringLiteral("The operation timed out");
    case kErrorInvalidArg: return QStringLiteral("Invalid argument");
    }
    return QStringLiteral("Error %1").arg(m_lastError);
}

std::uint32_t LinkPort::WireTimeMs(std::uint32_t bytes, std::uint32_t baud)
{
    if (baud == 0) return 0;
    return std::uint32_t((std::uint64_t(bytes) * 10u * 1000u + baud - 1) / baud);
}

std::uint8_t LinkPort::ComputeChecksum(std::uint8_t command, std::uint8_t length, const std::uint8_t* payload)
{
    unsigned sum = unsigned(command) + length;
    for (unsigned i = 0; payload && i < length; ++i) sum += payload[i];
    return std::uint8_t(sum);
}

LinkResult LinkPort::WriteFrame(std::uint8_t command, std::uint8_t length, const std::uint8_t* payload,
                                std::uint8_t checksum)
{
    std::uint8_t frame[258];
    frame[0] = command;
    frame[1] = length;
    if (length && payload) std::copy(payload, payload + length, frame + 2);
    else std::fill(frame + 2, frame + 2 + length, 0);
    frame[2 + length] = checksum;
    const std::uint32_t size = std::uint32_t(length) + 3;
    if (trace) trace(true, QByteArrayView(reinterpret_cast<const char*>(frame), size));
    // A frame takes at most a second and a quarter on the wire even at 300 baud. A line that
    // takes none of it for two seconds (a peer that stopped reading, a stalled flow control)
    // is a failed write, not a reason to wait forever.
    constexpr std::uint32_t kFrameWriteWaitMs = 2000;
    std::uint32_t written = 0;
    const std::uint32_t wait = m_overlapped ? kFrameWriteWaitMs + WireTimeMs(size, m_lineBaud) : kInfinite;
    if (Write(frame, size, &written, wait) != 0 || written != size) return LINK_IO_ERROR;
    return LINK_OK;
}

LinkResult LinkPort::ReadReply(std::uint8_t command)
{
    std::uint8_t reply[4];
    std::uint32_t count = 0;
    const int error = Read(reply, 4, &count, kInfinite);
    if (trace && count) trace(false, QByteArrayView(reinterpret_cast<const char*>(reply), count));
    if (error) return LINK_IO_ERROR;
    if (count == 0) return LINK_NO_REPLY;
    if (count != 4) return LINK_BAD_REPLY;
    if (reply[0] != command) return LINK_BAD_REPLY;
    if (reply[2] != 0) return LINK_BAD_REPLY;
    // The checksum covers the echo, the length and `length` bytes from offset 2. A reply is four
    // bytes, so a length of 3 or more names bytes that do not exist: such a reply is bad.
    if (reply[1] > 2) return LINK_BAD_REPLY;
    if (reply[3] != ComputeChecksum(reply[0], reply[1], reply + 2)) return LINK_BAD_REPLY;
    return LINK_OK;
}

LinkResult LinkPort::ExchangeFrame(std::uint8_t command, std::uint8_t length, const std::uint8_t* payload)
{
    Purge();
    const LinkResult written = WriteFrame(command, length, payload, ComputeChecksum(command, length, payload));
    if (written != LINK_OK) return written;
    // write() returns while the frame may still be on the wire, and the reply needs its own time
    // there too: the read may run that much longer than TIMEOUT.
    m_nextReadGraceMs = WireTimeMs(std::uint32_t(length) + 3 + 4, m_lineBaud);
    const LinkResult reply = ReadReply(command);
    m_nextReadGraceMs = 0;
    return reply;
}

std::unique_ptr<LinkPort> MakeLinkPort(const QString& address)
{
    if (IsNetworkAddress(address)) return std::make_unique<NetworkPort>();
    return std::make_unique<SerialPort>();
}
