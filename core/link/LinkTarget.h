#pragma once
// Where and how the program talks to a sign, and how a link operation ended: the target of a
// port with the configuration's line settings, the opening of its port, and the clock sync,
// which sends command 9 alone. Needs no drawing (the command line's timesync runs on this alone).
#include "core/link/LinkPort.h"
#include "core/link/RetryLoop.h"
#include "core/link/StopToken.h"
#include "core/settings/Catalogue.h"
#include "core/settings/Configuration.h"

#include <QDateTime>

#include <cstdint>
#include <functional>

struct LinkTarget {
    QString portPath;         // device path or network address; empty: no port chosen
    QString portDisplayName;  // as the port list shows it, for messages; "": worked out on demand
    std::uint32_t baudRate = 9600;
    std::uint32_t timeoutMs = 100;
    LinkSettings link;
};

// The target of the configuration's line settings (BAUDRATE, TIMEOUT, RETRY_TIMES, COMPATIBLE_MODE)
// on the given port.
LinkTarget linkTargetFor(const Configuration& configuration, const QString& portPath, const QString& portDisplayName);

// Opens and configures the port (8 data bits, no parity, one stop bit, read time-out TIMEOUT).
// Fails with NO_PORT_FOUND, or OPEN_PORT_FAILED with the port's name and the system's reason.
bool openPort(LinkPort& port, const LinkTarget& target, UserMessage* error);

// The local date and time, read when command 9 is built (tests give a fixed clock).
using Clock = std::function<QDateTime()>;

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

// Hooks that count the exchanges into outcome's figures and pass them on.
LinkHooks countingHooks(const LinkHooks& hooks, TransferOutcome& outcome);

// Sets the sign's clock alone: command 9 with a valid reply required. Stop ends it, also with
// unlimited retries.
TransferOutcome runClockSync(const LinkTarget& target, const LinkHooks& hooks, const StopToken& stop,
                             const Clock& clock);
