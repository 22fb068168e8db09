#include "sequences/TourSchedule.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = TourSchedule::Clock;
const Clock::time_point t0 = Clock::time_point{} + 1000h;

} // namespace

TEST(TourSchedule, PresetsComeInTurnEachForItsDwell)
{
    TourSchedule tour({30s, 60s, 10s});
    tour.Start(t0);
    ASSERT_EQ(tour.Due(t0), 0u);
    tour.Restored(t0 + 200ms);
    EXPECT_EQ(tour.Showing(), 0u);
    EXPECT_FALSE(tour.Due(t0 + 30199ms));
    ASSERT_EQ(tour.Due(t0 + 30200ms), 1u);
    tour.Restored(t0 + 30500ms);
    EXPECT_FALSE(tour.Due(t0 + 90499ms));
    ASSERT_EQ(tour.Due(t0 + 90500ms), 2u);
    tour.Restored(t0 + 90500ms);
    EXPECT_EQ(tour.Due(t0 + 100500ms), 0u); // round again
}

// A preset that cannot be restored is passed over at once; when all the
// others failed, the one that shows stays and they are tried again after
// the wait (or its dwell, if longer).
TEST(TourSchedule, FailedPresetsArePassedOverAndAFailedRoundWaits)
{
    TourSchedule tour({30s, 60s, 10s}, 5s);
    tour.Start(t0);
    tour.Restored(t0);
    ASSERT_EQ(tour.Due(t0 + 30s), 1u);
    EXPECT_EQ(tour.Failed(t0 + 30s), TourSchedule::Next::TryNext);
    ASSERT_EQ(tour.Due(t0 + 30s), 2u);
    EXPECT_EQ(tour.Failed(t0 + 30s), TourSchedule::Next::Wait);
    EXPECT_EQ(tour.Showing(), 0u);
    EXPECT_FALSE(tour.Due(t0 + 59999ms));
    EXPECT_EQ(tour.Due(t0 + 60s), 1u);
}

TEST(TourSchedule, ATourWhoseFirstPresetsFailStartsOnTheNextAndOneThatNeverPlaysGivesUp)
{
    TourSchedule tour({30s, 60s});
    tour.Start(t0);
    EXPECT_EQ(tour.Failed(t0), TourSchedule::Next::TryNext);
    ASSERT_EQ(tour.Due(t0), 1u);
    tour.Restored(t0 + 1s);
    EXPECT_EQ(tour.Showing(), 1u);
    EXPECT_EQ(tour.Due(t0 + 61s), 0u);

    TourSchedule dead({30s, 60s});
    dead.Start(t0);
    EXPECT_EQ(dead.Failed(t0), TourSchedule::Next::TryNext);
    EXPECT_EQ(dead.Failed(t0), TourSchedule::Next::GiveUp);
}

TEST(TourSchedule, OnePresetIsRestoredOnce)
{
    TourSchedule tour({30s});
    tour.Start(t0);
    ASSERT_EQ(tour.Due(t0), 0u);
    tour.Restored(t0);
    EXPECT_FALSE(tour.Due(t0 + 1000s));
    EXPECT_FALSE(TourSchedule().Due(t0));
}
