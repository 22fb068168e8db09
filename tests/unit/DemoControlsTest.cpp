#include "gldemo/DemoAnimation.h"
#include "gldemo/DemoControls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

TEST(DemoAngle, WorkerTicksFromStartWrapUpwardAtThreeSixty)
{
    // The demo worker's own loop, ticking without a pause, stopped after 670
    // ticks by its repaint request.
    DemoRunFlag running;
    running.Set();
    std::atomic<int32_t> rotY{-310};
    std::vector<int32_t> seen;
    RunDemoAnimation(running, rotY, std::chrono::milliseconds(0), [&] {
        seen.push_back(rotY.load());
        if (seen.size() == 670)
            running.Clear();
    });
    ASSERT_EQ(seen.size(), 670u);
    EXPECT_EQ(seen[668], 359); // tick 669
    EXPECT_EQ(seen[669], 0);   // tick 670 wraps
    EXPECT_EQ(rotY.load(), 0);
    for (int32_t angle : seen) {
        EXPECT_GE(angle, -359);
        EXPECT_LE(angle, 359);
    }
    // It continues from 0.
    EXPECT_EQ(StepAngle(rotY, +1), 1);
}

TEST(DemoAngle, StoppedWorkerDoesNotTick)
{
    const DemoRunFlag running; // never set
    std::atomic<int32_t> rotY{-310};
    int repaints = 0;
    RunDemoAnimation(running, rotY, std::chrono::milliseconds(0), [&] { ++repaints; });
    EXPECT_EQ(repaints, 0);
    EXPECT_EQ(rotY.load(), -310);
}

TEST(DemoAngle, F2PressedFourHundredTenTimesFromFiftyWrapsDownward)
{
    const DemoKeyEffect f2 = DemoKeyEffectFor(kKeyF1 + 1);
    ASSERT_EQ(f2.field, DemoField::RotX);
    int32_t rotX = 50;
    for (int i = 0; i < 409; ++i)
        rotX = StepAngle(rotX, f2.delta);
    EXPECT_EQ(rotX, -359);
    rotX = StepAngle(rotX, f2.delta); // would reach -360
    EXPECT_EQ(rotX, 0);
    EXPECT_EQ(StepAngle(rotX, f2.delta), -1);
}

TEST(DemoAngle, StepKeepsTheRangeBothWays)
{
    struct Case {
        int32_t from, delta, to;
    };
    for (const Case& c :
         {Case{358, 1, 359}, Case{359, 1, 0}, Case{-359, -1, 0}, Case{-358, -1, -359},
          Case{0, -1, -1}, Case{0, 1, 1}, Case{-359, 1, -358}, Case{359, -1, 358}})
        EXPECT_EQ(StepAngle(c.from, c.delta), c.to) << c.from << " " << c.delta;
}

TEST(DemoAngle, ConcurrentStepsAreNeverLostNorSeenUnwrapped)
{
    // The worker and the F3/F4 keys change m_rotY from two threads; each step
    // is one atomic update, so 4 x 9000 steps of +1 from 0 land on
    // 36000 mod 360 = 0, and no thread ever sees 360.
    std::atomic<int32_t> angle{0};
    std::atomic<bool> sawOutOfRange{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 9000; ++i) {
                const int32_t now = StepAngle(angle, +1);
                if (now < -359 || now > 359)
                    sawOutOfRange = true;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(angle.load(), 0);
    EXPECT_FALSE(sawOutOfRange.load());
}

TEST(DemoKeys, TableMovesAndTurnsTheScene)
{
    struct Row {
        int key;
        DemoField field;
        int32_t delta;
    };
    const Row rows[] = {
        {'1', DemoField::TransX, 2},      {'2', DemoField::TransX, -2},
        {'3', DemoField::TransY, 2},      {'4', DemoField::TransY, -2},
        {'5', DemoField::TransZ, 4},      {'6', DemoField::TransZ, -4},
        {kKeyF1, DemoField::RotX, 1},     {kKeyF1 + 1, DemoField::RotX, -1},
        {kKeyF1 + 2, DemoField::RotY, 1}, {kKeyF1 + 3, DemoField::RotY, -1},
        {kKeyF1 + 4, DemoField::RotZ, 1}, {kKeyF1 + 5, DemoField::RotZ, -1},
    };
    for (const Row& row : rows) {
        const DemoKeyEffect effect = DemoKeyEffectFor(row.key);
        EXPECT_EQ(effect.field, row.field) << row.key;
        EXPECT_EQ(effect.delta, row.delta) << row.key;
    }
}

TEST(DemoKeys, KeypadDigitsAndOtherKeysDoNothing)
{
    std::vector<int> keys = {'0', '7', '8', '9', 'A', 'a', ' ', 0, -1, kKeyF1 - 1, kKeyF1 + 6};
    for (int digit = 0; digit <= 9; ++digit)
        keys.push_back(kKeyNumpad0 + digit);
    for (int key : keys)
        EXPECT_EQ(DemoKeyEffectFor(key).field, DemoField::None) << key;
}

TEST(DemoWorker, StopEndsTheWaitAtOnceWithoutATick)
{
    // A period of 10 s: a worker that slept the period out would hold the
    // join for 10 s; one that waits for the flag ends well within a second.
    DemoRunFlag running;
    running.Set();
    std::atomic<int32_t> rotY{-310};
    std::atomic<int> repaints{0};
    std::thread worker(
        [&] { RunDemoAnimation(running, rotY, std::chrono::seconds(10), [&] { ++repaints; }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let it start waiting
    const auto stopAt = std::chrono::steady_clock::now();
    running.Clear();
    worker.join();
    const auto joinTook = std::chrono::steady_clock::now() - stopAt;
    EXPECT_LT(joinTook, std::chrono::seconds(1));
    EXPECT_EQ(repaints.load(), 0);
    EXPECT_EQ(rotY.load(), -310);
}
