#pragma once
// Sending one command with retries: dispatch pending events, honour Stop (a busy mark of 0),
// exchange the frame, and judge the result by the Send and Download rules, RETRY_TIMES and the
// compatible-mode rule for command 6. The one failure message of the link is handed to the
// front end once per failed command.
#include "link/LinkPort.h"
#include "link/LinkResult.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

struct LinkSettings {
    std::uint32_t retryTimes = 3;      // attempts per command; 0xFFFFFFFF: no limit
    std::uint32_t compatibleMode = 1;  // non-zero: command 6 unanswered ends quietly
    QString languageSection;           // where the failure text is looked up
};

// Non-zero while a transfer may go on; Stop sets it to 0. Atomic, because Stop is pressed on the
// interface thread while the transfer runs on a thread of its own.
using BusyMark = std::atomic<int>;

// What the front end supplies to a running transfer or clock sync. They are called on the thread
// the transfer runs on.
struct LinkHooks {
    // Dispatches pending events (Ctrl+C on the command line); may set the busy mark to 0.
    std::function<void()> pump;
    // Shows the failure text (COMMUNICATION_FAILED, kept once read; may be empty).
    std::function<void(const QString& text)> reportFailure;
    // The progress position, 0 to 100.
    std::function<void(int position)> progress;
    // The busy mark became non-zero (true) or 0 again (false): swap Stop in or out.
    std::function<void(bool busy)> busyChanged;
    // Every frame written and every reply read, for --trace and logs.
    std::function<void(bool outgoing, QByteArrayView bytes)> trace;
    // After every exchange (every attempt): the command and how it went.
    std::function<void(std::uint8_t command, LinkResult result)> exchanged;
};

// The text of COMMUNICATION_FAILED in a language: looked up at the first failure in that language
// and kept from then on; looked up again only while the kept text is empty.
QString CommunicationFailedText(const QString& languageSection);

LinkResult SendWithRetry(CLinkPort& port, const LinkSettings& settings, const LinkHooks& hooks,
                         const BusyMark& busyMark, std::uint8_t command, std::uint8_t length,
                         const std::uint8_t* payload, bool requireReply);
