#pragma once

// What the bus client does with each message of the "cmd" topic, on its own
// thread, before anything reaches the user interface: a command that is not
// well-formed, or one beyond the rate, is answered at once and goes no
// further, so that a flood of commands costs the event loop nothing.
// Toolkit-free; one thread at a time.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/BusCommand.h"

// At most `perSecond` commands a second, in bursts of as many: a bucket of
// that many tokens, filled again at that rate.
class CommandRate {
  public:
    using Clock = std::chrono::steady_clock;

    explicit CommandRate(int perSecond);
    // Whether one more command is taken at `now`.
    bool Admit(Clock::time_point now);

  private:
    const double m_rate;
    double m_tokens;
    Clock::time_point m_last{};
    bool m_started = false;
};

// The most commands a second the console takes from the bus.
constexpr int kBusCommandsPerSecond = 50;

// Lines about refused commands for the log, at most kLinesPerSpan in a span
// of kSpan; those left out are counted in one line at the start of the next
// span that refuses something.
class RefusalLog {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kLinesPerSpan = 10;
    static constexpr std::chrono::seconds kSpan{10};

    // The lines to write now for a refusal described by `line` (none, one,
    // or a count of those left out before it).
    std::vector<std::string> Note(const std::string& line, Clock::time_point now);

  private:
    Clock::time_point m_spanStart{};
    bool m_started = false;
    int m_written = 0;
    int m_leftOut = 0;
};

struct CommandIntakeResult {
    // A well-formed command within the rate, for the user interface.
    std::optional<BusCommand> command;
    // Otherwise the reply to publish at once (empty for none).
    std::string reply;
    // And why it was refused, for the log.
    std::string refusal;
};

class CommandIntake {
  public:
    using Clock = std::chrono::steady_clock;

    explicit CommandIntake(int perSecond = kBusCommandsPerSecond) : m_rate(perSecond) {}

    // `retained`: the broker kept the message and hands it over because the
    // console subscribed; it was not sent now, and is refused without a
    // reply (else it would act again at every connection).
    CommandIntakeResult Take(std::string_view payload, bool retained, Clock::time_point now);

  private:
    CommandRate m_rate;
};
