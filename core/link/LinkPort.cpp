// The frame operations every port shares: one command frame out, one four-byte reply in.
#include "core/link/LinkPort.h"

#include "core/base/SystemReason.h"

#include "core/link/NetworkAddress.h"
#include "core/link/NetworkPort.h"
#include "core/link/SerialPort.h"

#include <algorithm>
#include <cstring>

// Every port reports its outcome through the helpers here: succeed, fail and failErrno store a
// whole PortError and return its kind, so lastError() matches the value just returned. PortError
// then turns that record into words or a text key for messages. The frame functions are static and
// touch no port state: frameBytes builds what goes out, judgeReply weighs what came back, and both
// rely on computeChecksum. makeLinkPort picks the class that carries those bytes.
PortError::Kind LinkPort::succeed()
{
    m_lastError = PortError();
    return PortError::None;
}

PortError::Kind LinkPort::fail(PortError::Kind kind, const QString& detail)
{
    // The errno is stored as 0, so a reader such as openPort, which tests systemErrno for ENOENT
    // or EACCES, sees none left from an earlier failure.
    m_lastError = PortError{kind, 0, detail};
    return kind;
}

PortError::Kind LinkPort::fail(const PortError& error)
{
    m_lastError = error;
    return error.kind;
}

// The default argument in the header reads errno at the point of the call, so call this before
// anything that may change errno, such as a close.
PortError::Kind LinkPort::failErrno(int systemErrno)
{
    m_lastError = PortError{PortError::System, systemErrno, QString()};
    return PortError::System;
}

QString PortError::text() const
{
    // A detail replaces the fixed words for its kind; textKey ignores it.
    if (!detail.isEmpty()) return detail;
    switch (kind) {
    case None: return QStringLiteral("Success");
    case NotOpen: return QStringLiteral("The port is not open");
    case AlreadyOpen: return QStringLiteral("The port is already open");
    case NotSerialDevice: return QStringLiteral("This is not a serial port or a pseudo-terminal");
    case OwnTerminal: return QStringLiteral("This is the program's own terminal, not a line to a sign");
    case ForeignTerminal: return QStringLiteral("This pseudo-terminal belongs to another user");
    case NotOwnDisplay: return QStringLiteral("This is not a running simulated display of this user's");
    case DisplayStopped: return QStringLiteral("The simulated display has stopped");
    case NotSupported: return QStringLiteral("Not supported on this platform");
    case TimedOut: return QStringLiteral("The operation timed out");
    case InvalidArgument: return QStringLiteral("Invalid argument");
    case BadAddress: return QStringLiteral("Not a network address");
    case NameNotResolved: return QStringLiteral("The host name is not known");
    case ConnectTimeout: return QStringLiteral("The connection took too long");
    case ConnectionClosed: return QStringLiteral("The server closed the connection");
    case NoComPortControl: return QStringLiteral("The server refuses COM-port control");
    case System: return QString::fromLocal8Bit(std::strerror(systemErrno));
    }
    return QString();
}

QString PortError::textKey() const
{
    switch (kind) {
    case NotSerialDevice: return QStringLiteral("PORT_NOT_SERIAL");
    case OwnTerminal: return QStringLiteral("PORT_OWN_TERMINAL");
    case ForeignTerminal: return QStringLiteral("PORT_FOREIGN_TERMINAL");
    case NotOwnDisplay: return QStringLiteral("PORT_NOT_OWN_DISPLAY");
    case DisplayStopped: return QStringLiteral("PORT_DISPLAY_STOPPED");
    case TimedOut: return QStringLiteral("PORT_TIMED_OUT");
    case BadAddress: return QStringLiteral("PORT_BAD_ADDRESS");
    case NameNotResolved: return QStringLiteral("PORT_NAME_NOT_RESOLVED");
    case ConnectTimeout: return QStringLiteral("PORT_CONNECT_TIMEOUT");
    case ConnectionClosed: return QStringLiteral("PORT_CONNECTION_CLOSED");
    case NoComPortControl: return QStringLiteral("PORT_NO_COM_PORT_CONTROL");
    case System: return systemReasonKey(systemErrno);
    // Kinds without a key give an empty string, leaving text() as the only description.
    default: return QString();
    }
}

std::uint32_t LinkPort::wireTimeMs(std::uint32_t bytes, std::uint32_t baud)
{
    if (baud == 0) return 0;
    // Ten bits a byte, rounded up by adding baud - 1: 258 bytes at 9600 baud are 2580000 / 9600 =
    // 268.75, so 269 ms. The product is 64-bit because 32 bits overflow beyond 429496 bytes.
    return std::uint32_t((std::uint64_t(bytes) * 10u * 1000u + baud - 1) / baud);
}

std::uint8_t LinkPort::computeChecksum(std::uint8_t command, std::uint8_t length, const std::uint8_t* payload)
{
    unsigned sum = unsigned(command) + length;
    for (unsigned i = 0; payload && i < length; ++i) sum += payload[i];
    // Only the low eight bits are kept: command 6, length 2 and payload FF 10 (hex) sum to 279,
    // giving 23.
    return std::uint8_t(sum);
}

QByteArray LinkPort::frameBytes(std::uint8_t command, std::uint8_t length, const std::uint8_t* payload)
{
    // Zero filling matters when payload is null but length is not: the frame carries zeros, which
    // agree with a checksum that skips them.
    QByteArray frame(qsizetype(length) + 3, '\0');
    frame[0] = char(command);
    frame[1] = char(length);
    if (length && payload) std::copy(payload, payload + length, frame.begin() + 2);
    frame[2 + length] = char(computeChecksum(command, length, payload));
    return frame;
}

LinkResult LinkPort::judgeReply(std::uint8_t command, const std::uint8_t* reply, std::uint32_t count)
{
    // The count is tested before any byte is read, so reply is not touched unless four bytes
    // arrived.
    if (count == 0) return LINK_NO_REPLY;
    if (count != 4) return LINK_BAD_REPLY;
    if (reply[0] != command) return LINK_BAD_REPLY;
    if (reply[2] != 0) return LINK_BAD_REPLY;
    // The checksum covers the echo, the length and `length` bytes from offset 2. A reply is four
    // bytes, so a length of 3 or more names bytes that do not exist: such a reply is bad.
    if (reply[1] > 2) return LINK_BAD_REPLY;
    // For command 5, the reply 5, 0, 0, 5 passes, and so does 5, 1, 0, 6.
    if (reply[3] != computeChecksum(reply[0], reply[1], reply + 2)) return LINK_BAD_REPLY;
    return LINK_OK;
}

std::unique_ptr<LinkPort> makeLinkPort(const QString& address)
{
    // The address only selects the class; the port comes back closed, and open needs the address
    // again.
    if (isNetworkAddress(address)) return std::make_unique<NetworkPort>();
    return std::make_unique<SerialPort>();
}
