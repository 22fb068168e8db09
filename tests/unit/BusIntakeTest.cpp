// What the bus client does with each message before the user interface sees
// it: the rate, the refusals and their replies, retained commands, and the
// log that a flood cannot fill.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "bus/CommandIntake.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Drives CommandIntake and RefusalLog with times counted from this fixed point instead of the real
// clock, so that limits can be checked to the exact count without waiting. Take sorts a message
// three ways: a command with no reply, a refusal with a reply, or, for a retained message, a
// refusal without one. RefusalLog, tested last, decides how many lines of refusals come out.
const Clock::time_point kStart = Clock::time_point(1000h);

TEST(BusIntake, TakesFiftyCommandsASecondAndAnswersTheRestWithARefusal)
{
    CommandIntake intake;
    int taken = 0, refused = 0;
    // A flood of 200 within a fifth of a millisecond: a burst of 50 is taken.
    for (int i = 0; i < 200; ++i) {
        // The 200 calls span 199 microseconds, in which a rate of 50 a second adds about 0.01 of a
        // command, so the counts are exactly 50 taken and 150 refused.
        const CommandIntakeResult result =
            intake.Take(R"({"do":"clear-wall","id":)" + std::to_string(i) + "}", false,
                        kStart + std::chrono::microseconds(i));
        if (result.command) {
            ++taken;
            EXPECT_TRUE(result.reply.empty());
        } else {
            ++refused;
            EXPECT_EQ(result.reply,
                      R"({"id":)" + std::to_string(i) +
                          R"x(,"ok":false,"error":"too many commands (at most 50 a second)"})x");
        }
    }
    EXPECT_EQ(taken, 50);
    EXPECT_EQ(refused, 150);
    // 0.6 s later the bucket holds 30 again.
    int later = 0;
    for (int i = 0; i < 40; ++i)
        later += intake.Take(R"({"do":"clear-wall"})", false, kStart + 600ms).command ? 1 : 0;
    EXPECT_EQ(later, 30);
    // At a steady 50 a second, nothing is refused.
    CommandIntake steady;
    for (int i = 0; i < 500; ++i)
        EXPECT_TRUE(steady.Take(R"({"do":"tour-stop"})", false, kStart + i * 20ms).command) << i;
}

TEST(BusIntake, EveryBadCommandGetsAnErrorReplyAndNoneReachesTheConsole)
{
    // At one message a millisecond the default of 50 a second would refuse most of them for their
    // rate; the high limit lets them be refused for their content.
    CommandIntake intake(1000000);
    const std::string bad[] = {"",
                               "{",
                               "null",
                               "[]",
                               R"({"do":"play","source":"x","panel":1})",
                               std::string(100000, 'x'),
                               "{\"do\":\"\xc3\x28\"}"};
    for (int i = 0; i < 1000; ++i) {
        const std::string& payload = bad[i % std::size(bad)];
        const CommandIntakeResult result = intake.Take(payload, false, kStart + i * 1ms);
        ASSERT_FALSE(result.command);
        const nlohmann::json reply = nlohmann::json::parse(result.reply, nullptr, false);
        ASSERT_TRUE(reply.is_object()) << result.reply;
        EXPECT_EQ(reply["ok"], false);
        EXPECT_FALSE(reply["error"].get<std::string>().empty());
        EXPECT_FALSE(result.refusal.empty());
    }
}

TEST(BusIntake, ARetainedCommandIsNotTakenNorAnswered)
{
    CommandIntake intake;
    // The flood test sees the same command accepted, so the retained flag alone makes the
    // difference.
    const CommandIntakeResult result = intake.Take(R"({"do":"clear-wall"})", true, kStart);
    EXPECT_FALSE(result.command);
    EXPECT_TRUE(result.reply.empty());
    EXPECT_FALSE(result.refusal.empty());
}

TEST(BusIntake, TheLogOfRefusalsIsBoundedAndCountsWhatItLeftOut)
{
    RefusalLog log;
    size_t lines = 0;
    for (int i = 0; i < 1000; ++i)
        lines += log.Note("refused " + std::to_string(i), kStart + i * 1ms).size();
    EXPECT_EQ(lines, size_t(RefusalLog::kLinesPerSpan));
    // By 11 s a new span has begun. Of the 1000 earlier notes 10 were logged, so 1000 - 10 = 990
    // are reported, ahead of the new line.
    const std::vector<std::string> next = log.Note("refused again", kStart + 11s);
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[0], "bus: 990 more refused command(s) were not logged");
    EXPECT_EQ(next[1], "refused again");
}

} // namespace
