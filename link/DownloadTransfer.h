#pragma once
// The download transfer: open the port, build everything the sign gets from one snapshot of the
// record, and send the nine commands in order, each with retries, moving the progress from 10 to
// 100. Send and Download differ only in command 1's first byte and in whether replies are
// required. Also the port opening and the clock sync. Every call here blocks until it is done;
// the desktop program runs it on a worker thread, the command line on its own thread or threads.
#include "app/Catalogue.h"
#include "link/RetryLoop.h"
#include "link/SignCommands.h"
#include "link/SignImage.h"

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <vector>

enum TransferMode { TRANSFER_SEND = 0, TRANSFER_DOWNLOAD = 1 };

// Where and how a transfer talks to the sign.
struct LinkTarget {
    QString portPath;         // device path or network address; empty: no port chosen
    QString portDisplayName;  // as the port list shows it, for messages; "": worked out on demand
    std::uint32_t baudRate = 9600;
    std::uint32_t timeoutMs = 100;
    LinkSettings link;
};

// The target of the record's configuration (BAUDRATE, TIMEOUT, RETRY_TIMES, COMPATIBLE_MODE, the
// language for the failure text) on the given port.
LinkTarget LinkTargetFor(const CMessageTable& table, const QString& portPath, const QString& portDisplayName);

// Opens and configures the port (8 data bits, no parity, one stop bit, read time-out TIMEOUT).
// Fails with NO_PORT_FOUND, or OPEN_PORT_FAILED with the port's name and the system's reason.
bool OpenPort(CLinkPort& port, const LinkTarget& target, UserMessage* error);

// The local date and time, read when command 9 is built (tests give a fixed clock).
using Clock = std::function<QDateTime()>;

// Commands 1 to 9 for the sign image. Returns LINK_OK after command 9, or the first other
// result (the remaining commands are not sent).
LinkResult RunDownloadSequence(CLinkPort& port, const SignImage& image, TransferMode mode,
                               const LinkSettings& settings, const LinkHooks& hooks, const BusyMark& busyMark,
                               const Clock& clock);

// How a transfer or clock sync ended.
struct TransferOutcome {
    enum Kind { Refused, Finished } kind = Refused;
    UserMessage refusal;          // Refused: what to tell the user (port, builders, INPUT_INVALID)
    LinkResult result = LINK_OK;  // Finished: the link's result
    int framesWritten = 0;        // every attempt of every command
    int retries = 0;              // attempts beyond the first of a command
    qint64 elapsedMs = 0;         // from the port's opening to its closing

    // Ended well: every command taken, or the compatible-mode quiet end.
    bool succeeded() const { return kind == Finished && (result == LINK_OK || result == LINK_STOPPED); }
};

// The whole transfer from a snapshot of the record (freshly taken from the form) and the logo
// pictures: open the port, build, refuse an empty set, set the busy mark to 1509 + mode, run
// the sequence, then clear the busy mark, reset the progress and close the port on every path.
TransferOutcome RunTransfer(const CMessageTable& snapshot, const LogoImages& logoImages, TransferMode mode,
                            const LinkTarget& target, const LinkHooks& hooks, BusyMark& busyMark, const Clock& clock);

// The same with an image built already (one project to many signs: built once, checked once).
TransferOutcome RunTransfer(const SignImage& image, TransferMode mode, const LinkTarget& target,
                            const LinkHooks& hooks, BusyMark& busyMark, const Clock& clock);

// Sets the sign's clock alone: command 9 with a valid reply required. Stop (the busy mark
// cleared) ends it, also with unlimited retries.
TransferOutcome RunClockSync(const LinkTarget& target, const LinkHooks& hooks, BusyMark& busyMark,
                             const Clock& clock);

// The payloads of a chunked command for data of n bytes: 33-byte payloads (the chunk index,
// then 32 bytes), the last one shorter. Exposed for tests.
std::vector<QByteArray> ChunkPayloads(const QByteArray& data);
