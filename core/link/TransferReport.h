#pragma once
// How a transfer ended, in the words and numbers that the command line's table and exit status
// and the fleet's sign states share: 0 done, 1 the link failed after its attempts, 3 refused
// before anything was sent, 4 no port or it cannot be opened, 130 stopped.
#include "core/link/LinkTarget.h"

// The status of a refusal with this message.
inline int refusalStatus(MessageKey key)
{
    return key == MessageKey::NoPortFound || key == MessageKey::OpenPortFailed || key == MessageKey::PortNotConnected
               ? 4
               : 3;
}
// The status of an outcome (stopped: the user asked to stop; otherwise LINK_STOPPED is the
// compatible-mode quiet end, a success).
int transferStatus(const TransferOutcome& outcome, bool stopped);
// "ok", "ok (quiet end)", "stopped", "no reply", "bad reply", "I/O error", "no port", "refused".
const char* transferResultWord(const TransferOutcome& outcome, bool stopped);
