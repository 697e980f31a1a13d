#pragma once
// The retry rules of the link: what the front end supplies to a running transfer (its hooks),
// the line settings of the retries, and how the attempts of one command are judged by the Send
// and Download rules, RETRY_TIMES and the compatible-mode rule for command 6. The link's one
// failure (COMMUNICATION_FAILED) is handed to the front end, as a message key, once per failed
// command; the front end words it.
#include "core/link/LinkResult.h"
#include "core/settings/Catalogue.h"

#include <QByteArrayView>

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

// The attempts of one command. After each exchange judge() says whether the command is taken,
// is to be tried again, or has failed; a failed command's result() is the worst reply it got
// (no reply never hides an earlier bad one), or LINK_STOPPED for the compatible-mode quiet end.
class CommandAttempts {
public:
    enum Verdict { Taken, Again, Failed };

    CommandAttempts(const LinkSettings& settings, std::uint8_t command, bool requireReply);

    // The next exchange is a retry (the line is purged before it).
    bool isRetry() const { return m_attempts > 0; }
    Verdict judge(LinkResult exchange);
    LinkResult result() const;
    // A failed command that the front end is told of (all but the quiet end).
    bool isLinkFailure() const { return result() != LINK_STOPPED; }

private:
    LinkSettings m_settings;
    std::uint8_t m_command;
    bool m_requireReply;
    std::uint32_t m_attempts = 0;
    LinkResult m_result = LINK_NO_REPLY;
};
