#pragma once
// The download transfer: open the port, build everything the sign gets from one snapshot of
// the record, and send the nine commands in order, each with retries, moving the progress from
// 10 to 100. Send and Download differ only in command 1's first byte and in whether replies
// are required. Also the port opening that the clock sync shares.
#include "app/Catalogue.h"
#include "link/RetryLoop.h"
#include "link/SignImage.h"

#include <QDateTime>

#include <array>
#include <cstdint>
#include <functional>

enum TransferMode { TRANSFER_SEND = 0, TRANSFER_DOWNLOAD = 1 };

// Bytes 1 to 4 of command 1, the same for Send and Download: the sign compares them with its
// own copy before it takes a download. Each byte has four bits set in a different pattern, and
// none is a command number, so a wrong baud rate or a slipped byte cannot pass for it.
inline constexpr std::array<std::uint8_t, 4> kDownloadGuardPattern = {0x5A, 0xA5, 0xC3, 0x3C};

// Where and how a transfer talks to the sign.
struct LinkTarget {
    QString portPath;         // device path; empty: no port chosen
    QString portDisplayName;  // as the port list shows it, for messages
    std::uint32_t baudRate = 9600;
    std::uint32_t timeoutMs = 100;
    LinkSettings link;
};

// The target of the record's configuration (BAUDRATE, TIMEOUT, RETRY_TIMES, COMPATIBLE_MODE, the
// language for the failure text) on the given port.
LinkTarget LinkTargetFor(const CMessageTable& table, const QString& portPath, const QString& portDisplayName);

// Opens and configures the port (8 data bits, no parity, one stop bit, read time-out TIMEOUT).
// Fails with NO_PORT_FOUND, or OPEN_PORT_FAILED with the port's name and the system's reason.
bool OpenPort(CSerialPort& port, const LinkTarget& target, UserMessage* error);

// The local date and time, read when command 9 is built (tests give a fixed clock).
using Clock = std::function<QDateTime()>;

// Commands 1 to 9 for the sign image. Returns LINK_OK after command 9, or the first other
// result (the remaining commands are not sent).
LinkResult RunDownloadSequence(CSerialPort& port, const SignImage& image, TransferMode mode,
                               const LinkSettings& settings, const LinkHooks& hooks, const int& busyMark,
                               const Clock& clock);

// How a transfer or clock sync ended.
struct TransferOutcome {
    enum Kind { Refused, Finished } kind = Refused;
    UserMessage refusal;          // Refused: what to tell the user (port, builders, INPUT_INVALID)
    LinkResult result = LINK_OK;  // Finished: the link's result
};

// The whole transfer from a snapshot of the record (freshly taken from the form) and the logo
// pictures: open the port, build, refuse an empty set, set the busy mark to 1509 + mode, run
// the sequence, then clear the busy mark, reset the progress and close the port on every path.
TransferOutcome RunTransfer(const CMessageTable& snapshot, const LogoImages& logoImages, TransferMode mode,
                            const LinkTarget& target, const LinkHooks& hooks, int& busyMark, const Clock& clock);

// Sets the sign's clock alone: command 9 with a valid reply required. Stop (the busy mark
// cleared through the pump) ends it, also with unlimited retries.
TransferOutcome RunClockSync(const LinkTarget& target, const LinkHooks& hooks, int& busyMark, const Clock& clock);

// The frames of a chunked command for data of n bytes: 33-byte payloads (the chunk index,
// then 32 bytes), the last one shorter. Exposed for tests.
std::vector<QByteArray> ChunkPayloads(const QByteArray& data);
