#include "core/link/RetryLoop.h"

#include "core/sign/SignCommands.h"

CommandAttempts::CommandAttempts(const LinkSettings& settings, std::uint8_t command, bool requireReply)
    : m_settings(settings), m_command(command), m_requireReply(requireReply)
{}

CommandAttempts::Verdict CommandAttempts::judge(LinkResult r)
{
    if (r == LINK_OK) return Taken;
    if (!m_requireReply && r != LINK_IO_ERROR) return Taken;  // Send mode: written is enough
    if (r != LINK_NO_REPLY) m_result = r;                     // no reply never hides an earlier bad reply
    if (r == LINK_IO_ERROR) return Failed;                    // a failed write or read is not retried
    ++m_attempts;
    return m_attempts < m_settings.retryTimes ? Again : Failed;
}

LinkResult CommandAttempts::result() const
{
    if (quietWhenNeverAnswered(m_command) && m_settings.compatibleMode != 0 && m_result == LINK_NO_REPLY)
        return LINK_STOPPED;
    return m_result;
}
