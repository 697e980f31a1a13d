/*
 * Sums up a transfer's outcome as an exit status and as a word, both by the same split: a refusal
 * goes by its message key, anything else by its link result, where the stopped flag gives
 * LINK_STOPPED its meaning.
 */
#include "core/link/TransferReport.h"

int transferStatus(const TransferOutcome& outcome, bool stopped)
{
    if (outcome.kind == TransferOutcome::Refused) return refusalStatus(outcome.refusal.key);
    switch (outcome.result) {
    case LINK_OK: return 0;
    case LINK_STOPPED: return stopped ? 130 : 0;
    default: return 1;
    }
}

const char* transferResultWord(const TransferOutcome& o, bool stopped)
{
    if (o.kind == TransferOutcome::Refused) return refusalStatus(o.refusal.key) == 4 ? "no port" : "refused";
    switch (o.result) {
    case LINK_OK: return "ok";
    case LINK_STOPPED: return stopped ? "stopped" : "ok (quiet end)";
    case LINK_NO_REPLY: return "no reply";
    case LINK_BAD_REPLY: return "bad reply";
    default: return "I/O error";
    }
}
