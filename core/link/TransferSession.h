#pragma once
// One sign's link operation on an open port, moved on by events rather than by waiting: it
// writes a frame, then says what it waits for (its line readable or writable) and until when;
// whoever holds it (a TransferLoop) calls advance() when that happens or the time has come.
// Frame by frame it does what the link must: pump the hooks and honour Stop before every
// attempt, throw away what arrived late (purge the line before a retry), write the frame, wait
// for its reply for TIMEOUT plus the wire time of both, judge it, try again by the retry rules,
// move the progress, and report the link's failure once.
//
// The blocking calls below run one session on the calling thread.
#include "core/link/LinkPort.h"
#include "core/link/LinkTarget.h"
#include "core/link/RetryLoop.h"
#include "core/link/StopToken.h"
#include "core/link/TransferPlan.h"

#include <chrono>
#include <optional>

class TransferSession {
public:
    using Time = std::chrono::steady_clock::time_point;
    enum class Wait { Nothing, Readable, Writable };

    TransferSession(LinkPort& port, TransferPlan plan, const LinkSettings& settings, LinkHooks hooks,
                    const StopToken& stop, Clock clock);

    // Does what can be done now; then the session has finished or waits for waitsFor() until
    // deadline().
    void advance(Time now);
    bool finished() const { return m_state == State::Finished; }
    Wait waitsFor() const;
    Time deadline() const { return m_deadline; }
    LinkResult result() const { return m_result; }
    LinkPort& port() const { return m_port; }

private:
    enum class State { NotStarted, NextAttempt, Writing, AwaitingReply, Finished };

    void beginAttempt(Time now);
    void exchangeEnded(LinkResult result);
    void finish(LinkResult result);

    LinkPort& m_port;
    TransferPlan m_plan;
    LinkSettings m_settings;
    LinkHooks m_hooks;
    const StopToken& m_stop;
    Clock m_clock;

    State m_state = State::NotStarted;
    std::size_t m_command = 0;  // in the plan
    int m_frame = 0;            // of the command (its chunk)
    std::optional<CommandAttempts> m_attempts;
    QByteArray m_payload;  // the current frame's payload
    QByteArray m_out;      // its bytes as the line carries them
    std::uint32_t m_written = 0;
    std::uint8_t m_reply[4] = {};
    std::uint32_t m_replied = 0;
    Time m_deadline{};
    LinkResult m_result = LINK_OK;
};

// Runs plan on the open port on this thread and returns its result.
LinkResult runPlan(LinkPort& port, const TransferPlan& plan, const LinkSettings& settings, const LinkHooks& hooks,
                   const StopToken& stop, const Clock& clock);

// One command with retries (planCommand).
LinkResult sendWithRetry(LinkPort& port, const LinkSettings& settings, const LinkHooks& hooks, const StopToken& stop,
                         std::uint8_t command, std::uint8_t length, const std::uint8_t* payload, bool requireReply);

// One attempt of one command: the frame out, its reply in and judged.
LinkResult exchangeFrame(LinkPort& port, std::uint8_t command, std::uint8_t length, const std::uint8_t* payload);
