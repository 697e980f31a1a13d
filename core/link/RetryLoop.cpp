#include "core/link/RetryLoop.h"

#include "core/sign/SignCommands.h"

LinkResult sendWithRetry(LinkPort& port, const LinkSettings& settings, const LinkHooks& hooks, const StopToken& stop,
                         std::uint8_t command, std::uint8_t length, const std::uint8_t* payload, bool requireReply)
{
    LinkResult result = LINK_NO_REPLY;
    std::uint32_t attempts = 0;
    do {
        if (hooks.pump) hooks.pump();
        if (stop.stopRequested()) return LINK_STOPPED;
        const LinkResult r = port.exchangeFrame(command, length, payload, attempts > 0);
        if (hooks.exchanged) hooks.exchanged(command, r);
        if (r == LINK_OK) return LINK_OK;
        if (!requireReply && r != LINK_IO_ERROR) return LINK_OK;  // Send mode: written is enough
        if (r != LINK_NO_REPLY) result = r;                       // no reply never hides an earlier bad reply
        if (r == LINK_IO_ERROR) break;                            // a failed write or read is not retried
        ++attempts;
    } while (attempts < settings.retryTimes);

    if (quietWhenNeverAnswered(command) && settings.compatibleMode != 0 && result == LINK_NO_REPLY) return LINK_STOPPED;
    // A line that failed has a reason of its own (the server closed the connection, the adapter
    // was pulled out), given as the detail; no answer or a wrong one speaks for itself.
    if (hooks.reportFailure) {
        UserMessage failure(MessageKey::CommunicationFailed);
        if (result == LINK_IO_ERROR) {
            failure.detail = port.lastErrorText();
            failure.detailKey = port.lastError().textKey();
        }
        hooks.reportFailure(failure);
    }
    return result;
}
