#include "bus/CommandIntake.h"

#include <algorithm>

CommandRate::CommandRate(int perSecond) : m_rate(perSecond), m_tokens(perSecond)
{
}

bool CommandRate::Admit(Clock::time_point now)
{
    if (m_started && now > m_last) {
        const double elapsed = std::chrono::duration<double>(now - m_last).count();
        m_tokens = std::min(m_rate, m_tokens + elapsed * m_rate);
    }
    if (!m_started || now > m_last)
        m_last = now;
    m_started = true;
    if (m_tokens < 1.0)
        return false;
    m_tokens -= 1.0;
    return true;
}

std::vector<std::string> RefusalLog::Note(const std::string& line, Clock::time_point now)
{
    std::vector<std::string> lines;
    if (!m_started || now - m_spanStart >= kSpan) {
        if (m_leftOut > 0)
            lines.push_back("bus: " + std::to_string(m_leftOut) +
                            " more refused command(s) were not logged");
        m_started = true;
        m_spanStart = now;
        m_written = 0;
        m_leftOut = 0;
    }
    if (m_written < kLinesPerSpan) {
        ++m_written;
        lines.push_back(line);
    } else {
        ++m_leftOut;
    }
    return lines;
}

CommandIntakeResult CommandIntake::Take(std::string_view payload, bool retained,
                                        Clock::time_point now)
{
    CommandIntakeResult result;
    if (retained) {
        result.refusal = "a retained command is not taken (it was not sent now)";
        return result;
    }
    // Every message counts against the rate, well-formed or not; reading
    // one is cheap (it is bounded), so a refusal still names its id.
    const bool admitted = m_rate.Admit(now);
    BusCommandRead read = ReadBusCommand(payload);
    if (!admitted) {
        result.refusal =
            "too many commands (at most " + std::to_string(kBusCommandsPerSecond) + " a second)";
        result.reply = BusReply(read.id, result.refusal);
        return result;
    }
    if (!read.command) {
        result.refusal = read.error;
        result.reply = BusReply(read.id, read.error);
        return result;
    }
    result.command = std::move(read.command);
    return result;
}
