#pragma once
// Sending one command with retries: dispatch pending events, honour Stop, exchange the frame,
// and judge the result by the Send and Download rules, RETRY_TIMES and the compatible-mode rule
// for command 6. The link's one failure (COMMUNICATION_FAILED) is handed to the front end, as a
// message key, once per failed command; the front end words it.
#include "core/link/LinkPort.h"
#include "core/link/LinkResult.h"
#include "core/link/StopToken.h"
#include "core/settings/Catalogue.h"

#include <cstdint>
#include <functional>

struct LinkSettings {
    std::uint32_t retryTimes = 3;      // attempts per command; 0xFFFFFFFF: no limit
    std::uint32_t compatibleMode = 1;  // non-zero: command 6 unanswered ends quietly
};

// What the front end supplies to a running transfer or clock sync. They are called on the thread
// the transfer runs on.
struct LinkHooks {
    // Dispatches pending events (Ctrl+C on the command line); may request a stop.
    std::function<void()> pump;
    // A command failed after its attempts (COMMUNICATION_FAILED): the front end shows it.
    std::function<void(const UserMessage& failure)> reportFailure;
    // The progress position, 0 to 100.
    std::function<void(int position)> progress;
    // The transfer began sending (true) or ended (false): swap Stop in or out.
    std::function<void(bool busy)> busyChanged;
    // Every frame written and every reply read, for --trace and logs.
    std::function<void(bool outgoing, QByteArrayView bytes)> trace;
    // After every exchange (every attempt): the command and how it went.
    std::function<void(std::uint8_t command, LinkResult result)> exchanged;
};

LinkResult sendWithRetry(LinkPort& port, const LinkSettings& settings, const LinkHooks& hooks, const StopToken& stop,
                         std::uint8_t command, std::uint8_t length, const std::uint8_t* payload, bool requireReply);
