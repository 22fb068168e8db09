// The delay the renderer reports for the decoder to read: news only while
// it is fresh, so a tile that stopped showing pictures (hidden, or stalled)
// does not keep its decoder leaving pictures out on an old word.

#include <gtest/gtest.h>

#include "playback/media/StreamHealth.h"

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

TEST(DisplayDelay, HoldsFromItsReportUntilANewerOneAndNotBefore)
{
    media::StreamHealth health;
    const SteadyClock::time_point start = SteadyClock::now();
    EXPECT_FALSE(health.DisplayDelaySince(start - 1h)) << "nothing reported yet";

    health.ReportDisplayDelay(250ms, start);
    EXPECT_EQ(health.DisplayDelaySince(start - 1s), 250ms);
    EXPECT_EQ(health.DisplayDelaySince(start), 250ms);
    EXPECT_FALSE(health.DisplayDelaySince(start + 1ms)) << "older than asked for";

    health.ReportDisplayDelay(0ms, start + 2s);
    EXPECT_EQ(health.DisplayDelaySince(start + 1s), 0ms) << "the latest report wins";
}
