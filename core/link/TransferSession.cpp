/*
 * Runs a plan as a state machine that does not wait by itself: advance() goes from state to state
 * until the line must be waited for or the plan has ended. Each frame passes through
 * beginAttempt(), Writing, AwaitingReply and exchangeEnded(), which chooses the next frame,
 * another attempt or the end. m_command and m_frame mark the place in the plan, and m_attempts
 * lives as long as one frame, retries included. The functions at the end run one session to its
 * end in a loop of their own.
 */
#include "core/link/TransferSession.h"

#include "core/link/TransferLoop.h"
#include "core/sign/PayloadEncoders.h"

namespace {

TransferSession::Time later(TransferSession::Time from, std::uint32_t ms)
{
    return from + std::chrono::milliseconds(ms);
}

}  // namespace

// The port and the stop token are held by reference and must outlive the session; the rest becomes
// its own.
TransferSession::TransferSession(LinkPort& port, TransferPlan plan, const LinkSettings& settings, LinkHooks hooks,
                                 const StopToken& stop, Clock clock)
    : m_port(port), m_plan(std::move(plan)), m_settings(settings), m_hooks(std::move(hooks)), m_stop(stop),
      m_clock(std::move(clock))
{}

TransferSession::Wait TransferSession::waitsFor() const
{
    switch (m_state) {
    case State::Writing: return Wait::Writable;
    case State::AwaitingReply: return Wait::Readable;
    default: return Wait::Nothing;
    }
}

// A break leaves only the switch, so the next state is handled in the same call; only a wait or
// the end returns. Deadlines set on the way count from the one now passed in.
void TransferSession::advance(Time now)
{
    for (;;) {
        switch (m_state) {
        case State::NotStarted:
            if (m_plan.announcesBusy && m_hooks.busyChanged) m_hooks.busyChanged(true);
            if (m_plan.startProgress >= 0 && m_hooks.progress) m_hooks.progress(m_plan.startProgress);
            m_state = State::NextAttempt;
            break;
        case State::NextAttempt: beginAttempt(now); break;
        case State::Writing: {
            std::uint32_t taken = 0;
            const PortError::Kind e =
                m_port.writeAvailable(m_out.constData() + m_written, std::uint32_t(m_out.size()) - m_written, &taken);
            // Writing goes on from here after a partial write; the deadline is looked at only
            // after the line has been tried once more.
            m_written += taken;
            if (e != PortError::None) {
                exchangeEnded(LINK_IO_ERROR);
                break;
            }
            if (m_written < std::uint32_t(m_out.size())) {
                if (now < m_deadline) return;  // waits for the line to take more
                m_port.giveUpAsTimedOut();
                exchangeEnded(LINK_IO_ERROR);
                break;
            }
            // The frame may still be on the wire, and the reply needs its own time there too:
            // the wait runs that much longer than TIMEOUT.
            const std::uint32_t wire = LinkPort::wireTimeMs(std::uint32_t(m_payload.size()) + 3 + 4, m_port.lineBaud());
            // Replaces the write's deadline. A 33-byte payload counts as 33 + 3 + 4 = 40 bytes of
            // wire time, the last 4 being the reply.
            m_deadline = later(now, m_port.readTimeoutMs() + wire);
            m_replied = 0;
            m_state = State::AwaitingReply;
            // A reply takes its time on the wire: a line that can be waited on is read once it
            // says it has something (a read now would find nothing, one system call a frame).
            if (m_port.descriptor() >= 0 && !m_port.holdsReceived()) return;
            // With no descriptor to wait on, or with bytes already held by the port, the reply is
            // read at once: held bytes need not make the descriptor readable again.
            break;
        }
        case State::AwaitingReply: {
            std::uint32_t got = 0;
            // The reply may come in pieces, say 1 byte and then 3; asking for the remainder keeps
            // it within m_reply.
            const PortError::Kind e = m_port.readAvailable(m_reply + m_replied, 4 - m_replied, &got);
            m_replied += got;
            if (e != PortError::None) {
                exchangeEnded(LINK_IO_ERROR);
                break;
            }
            // Tested after the read, so a reply that is already there counts even if this call
            // comes late. At the deadline whatever has come is judged, even 0 bytes.
            if (m_replied < 4 && now < m_deadline) return;  // waits for the rest of the reply
            exchangeEnded(LinkPort::judgeReply(m_plan.commands[m_command].command, m_reply, m_replied));
            break;
        }
        case State::Finished: return;
        }
    }
}

// Starts a new frame or repeats the current one, or finishes with LINK_OK once the commands are
// used up, which an empty plan reaches at once.
void TransferSession::beginAttempt(Time now)
{
    if (m_command == m_plan.commands.size()) {
        finish(LINK_OK);
        return;
    }
    const PlannedCommand& frame = m_plan.commands[m_command];
    // Empty only for a new frame. A retry keeps the count of its attempts and the same payload, so
    // a clock command repeats the moment first encoded.
    if (!m_attempts) {
        m_attempts.emplace(m_settings, frame.command, m_plan.requireReply);
        m_payload = frame.framePayload(m_frame);
        if (frame.payloadIsClock) {
            const auto moment = encodeDateTime(m_clock());
            m_payload = QByteArray(reinterpret_cast<const char*>(moment.data()), qsizetype(moment.size()));
        }
    }
    // Pumped before the stop is looked at, so a stop requested during the pump still holds back
    // this frame.
    if (m_hooks.pump) m_hooks.pump();
    if (m_stop.stopRequested()) {
        finish(LINK_STOPPED);
        return;
    }
    // Whatever arrived late is thrown away (and the whole line, far end included, before a retry).
    if (m_attempts->isRetry()) m_port.purge();
    else m_port.discardReceived();
    const QByteArray bytes = LinkPort::frameBytes(frame.command, std::uint8_t(m_payload.size()),
                                                  reinterpret_cast<const std::uint8_t*>(m_payload.constData()));
    if (m_hooks.trace) m_hooks.trace(true, bytes);
    m_out = m_port.lineBytes(bytes);
    m_written = 0;
    // Cleared here too, because a write that fails goes straight to exchangeEnded(), which would
    // otherwise trace the reply of the attempt before.
    m_replied = 0;
    m_deadline =
        later(now, LinkPort::kFrameWriteWaitMs + LinkPort::wireTimeMs(std::uint32_t(bytes.size()), m_port.lineBaud()));
    m_state = State::Writing;
}

void TransferSession::exchangeEnded(LinkResult r)
{
    if (m_hooks.trace && m_replied)
        m_hooks.trace(false, QByteArrayView(reinterpret_cast<const char*>(m_reply), m_replied));
    const PlannedCommand& command = m_plan.commands[m_command];
    if (m_hooks.exchanged) m_hooks.exchanged(command.command, r);
    switch (m_attempts->judge(r)) {
    case CommandAttempts::Taken: {
        // Taken before m_frame moves on, as it belongs to the frame just accepted.
        const int progress = command.progressAfterFrame(m_frame);
        if (progress >= 0 && m_hooks.progress) m_hooks.progress(progress);
        // 70 bytes of chunked data take 3 frames (32, 32 and 6 bytes): m_frame goes to 1, 2 and 3,
        // and at 3 the next command starts at frame 0.
        if (++m_frame == command.frameCount()) {
            ++m_command;
            m_frame = 0;
        }
        // The next frame gets attempts and a payload of its own.
        m_attempts.reset();
        m_state = State::NextAttempt;
        return;
    }
    case CommandAttempts::Again: m_state = State::NextAttempt; return;
    case CommandAttempts::Failed: break;
    }
    // A line that failed has a reason of its own (the server closed the connection, the adapter
    // was pulled out), given as the detail; no answer or a wrong one speaks for itself.
    if (m_attempts->isLinkFailure() && m_hooks.reportFailure) {
        UserMessage failure(MessageKey::CommunicationFailed);
        if (m_attempts->result() == LINK_IO_ERROR) {
            failure.detail = m_port.lastErrorText();
            failure.detailKey = m_port.lastError().textKey();
        }
        m_hooks.reportFailure(failure);
    }
    finish(m_attempts->result());
}

// The one way into Finished, for success, stop and failure alike, so a busyChanged(true) from the
// start is matched by a false.
void TransferSession::finish(LinkResult result)
{
    m_result = result;
    m_state = State::Finished;
    if (m_plan.announcesBusy && m_hooks.busyChanged) m_hooks.busyChanged(false);
    if (m_plan.resetsProgressAtEnd && m_hooks.progress) m_hooks.progress(0);
}

LinkResult runPlan(LinkPort& port, const TransferPlan& plan, const LinkSettings& settings, const LinkHooks& hooks,
                   const StopToken& stop, const Clock& clock)
{
    TransferSession session(port, plan, settings, hooks, stop, clock);
    TransferLoop loop;
    // The first frame goes out here and the session may already end, so finished() is tested
    // before any wait.
    loop.add(session);
    while (!session.finished()) loop.runOnce();
    return session.result();
}

LinkResult sendWithRetry(LinkPort& port, const LinkSettings& settings, const LinkHooks& hooks, const StopToken& stop,
                         std::uint8_t command, std::uint8_t length, const std::uint8_t* payload, bool requireReply)
{
    // A null payload gives an empty one, whatever length says.
    const QByteArray bytes(reinterpret_cast<const char*>(payload), payload ? length : 0);
    return runPlan(port, planCommand(command, bytes, requireReply), settings, hooks, stop, Clock());
}

LinkResult exchangeFrame(LinkPort& port, std::uint8_t command, std::uint8_t length, const std::uint8_t* payload)
{
    LinkSettings once;
    once.retryTimes = 1;
    once.compatibleMode = 0;
    // Must live through the call, as the session refers to it; nobody requests a stop on it.
    const StopToken never;
    return sendWithRetry(port, once, LinkHooks(), never, command, length, payload, true);
}
