// Alarms per monitor on a clock the test moves: the newest shows, an ended
// one gives the monitor back to the one before it, a clear ends them all.

#include <gtest/gtest.h>

#include "bus/AlarmBoard.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const Clock::time_point t0 = Clock::time_point(1000h);

Alarm At(int monitor, int source, Clock::duration lasts)
{
    return Alarm{source, monitor, t0 + lasts, "door " + std::to_string(source)};
}

TEST(AlarmBoard, TheNewestShowsAndTheOneBeforeComesBackWhenItEnds)
{
    AlarmBoard board;
    board.Raise(At(1, 3, 30s));
    board.Raise(At(1, 4, 10s));
    board.Raise(At(2, 5, 20s));
    ASSERT_TRUE(board.Shown(1));
    EXPECT_EQ(board.Shown(1)->source, 4);
    EXPECT_EQ(board.Shown(2)->source, 5);
    EXPECT_FALSE(board.Shown(3));
    EXPECT_EQ(*board.NextEnd(), t0 + 10s);

    EXPECT_TRUE(board.Expire(t0 + 9s).empty());
    EXPECT_EQ(board.Expire(t0 + 10s), std::vector<int>{1});
    EXPECT_EQ(board.Shown(1)->source, 3);
    EXPECT_EQ(board.Expire(t0 + 30s), (std::vector<int>{1, 2}));
    EXPECT_FALSE(board.Shown(1));
    EXPECT_TRUE(board.Empty());
}

TEST(AlarmBoard, AClearEndsAMonitorsAlarmsOrAll)
{
    AlarmBoard board;
    board.Raise(At(1, 3, 30s));
    board.Raise(At(1, 4, 30s));
    board.Raise(At(3, 5, 30s));
    EXPECT_EQ(board.Clear(1), std::vector<int>{1});
    EXPECT_FALSE(board.Shown(1));
    EXPECT_TRUE(board.Clear(2).empty());
    EXPECT_EQ(board.Clear(0), std::vector<int>{3});
    EXPECT_TRUE(board.Empty());
    // A monitor outside the wall's range takes nothing.
    board.Raise(At(0, 1, 5s));
    board.Raise(At(5, 1, 5s));
    EXPECT_TRUE(board.Empty());
    // A flood of alarms on one monitor keeps the newest ones only.
    for (int i = 0; i < 100; ++i)
        board.Raise(At(2, i % 64, 30s + std::chrono::seconds(i)));
    EXPECT_EQ(board.Shown(2)->source, 99 % 64);
    EXPECT_EQ(*board.NextEnd(), t0 + 30s + std::chrono::seconds(100 - AlarmBoard::kQueueMax));
}

} // namespace
