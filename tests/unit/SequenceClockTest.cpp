#include "playback/tile/SequenceClock.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = SequenceClock::Clock;

const Clock::time_point t0 = Clock::time_point{} + 1000h;

// Three steps of 10, 5 and 8 s; the next is connected 3 s ahead.
SequenceClock ThreeSteps()
{
    return SequenceClock({10s, 5s, 8s}, SequenceTimings{3000ms, 5000ms});
}

} // namespace

// The steps come in turn, each for its dwell, round and round; each is
// connected the lead time before the one that shows ends, and takes over
// once that ends (later, if its picture came later).
TEST(SequenceClock, StepsFollowEachOtherAtTheirDwellAndGoRound)
{
    SequenceClock clock = ThreeSteps();
    clock.Start(t0, 0);
    EXPECT_EQ(clock.Current(), 0u);
    EXPECT_EQ(clock.Candidate(), 1u);
    EXPECT_FALSE(clock.PrepareDue(t0 + 6999ms, true));
    EXPECT_TRUE(clock.PrepareDue(t0 + 7s, true));
    EXPECT_FALSE(clock.ChangeDue(t0 + 9999ms, true));
    EXPECT_TRUE(clock.ChangeDue(t0 + 10s, true));

    // The next step's picture came 1.5 s late: its own dwell counts from then.
    clock.Changed(t0 + 11500ms);
    EXPECT_EQ(clock.Current(), 1u);
    EXPECT_EQ(clock.Candidate(), 2u);
    EXPECT_EQ(clock.Remaining(t0 + 11500ms), 5000ms);
    EXPECT_TRUE(clock.PrepareDue(t0 + 13500ms, true)); // 5 s dwell, 3 s ahead
    EXPECT_FALSE(clock.ChangeDue(t0 + 16499ms, true));
    EXPECT_TRUE(clock.ChangeDue(t0 + 16500ms, true));

    clock.Changed(t0 + 16500ms);
    EXPECT_EQ(clock.Current(), 2u);
    EXPECT_EQ(clock.Candidate(), 0u); // round again
    clock.Changed(t0 + 24500ms);
    EXPECT_EQ(clock.Current(), 0u);
    EXPECT_EQ(clock.Candidate(), 1u);
}

// A dwell shorter than the lead connects the next step as soon as the step
// shows; a start past the end counts round.
TEST(SequenceClock, AShortDwellConnectsTheNextAtOnceAndAStartCountsRound)
{
    SequenceClock clock({3s, 3s}, SequenceTimings{3000ms, 5000ms});
    clock.Start(t0, 5);
    EXPECT_EQ(clock.Current(), 1u);
    EXPECT_EQ(clock.Candidate(), 0u);
    EXPECT_TRUE(clock.PrepareDue(t0, true));
    EXPECT_FALSE(clock.ChangeDue(t0 + 2999ms, true));
    EXPECT_TRUE(clock.ChangeDue(t0 + 3s, true));
}

// Paused, the step stays however long; the rest of its dwell goes on from
// the resume.
TEST(SequenceClock, APauseHoldsTheStepAndTheRestOfItsDwellGoesOnAfterIt)
{
    SequenceClock clock = ThreeSteps();
    clock.Start(t0, 0);
    clock.Pause(t0 + 4s);
    EXPECT_TRUE(clock.Paused());
    EXPECT_EQ(clock.Remaining(t0 + 500s), 6000ms);
    EXPECT_FALSE(clock.PrepareDue(t0 + 500s, true));
    EXPECT_FALSE(clock.ChangeDue(t0 + 500s, true));
    // A step that stops playing while paused stays too: the operator holds it.
    EXPECT_FALSE(clock.ChangeDue(t0 + 500s, false));

    clock.Resume(t0 + 600s);
    EXPECT_FALSE(clock.Paused());
    EXPECT_FALSE(clock.PrepareDue(t0 + 602999ms, true));
    EXPECT_TRUE(clock.PrepareDue(t0 + 603s, true));
    EXPECT_FALSE(clock.ChangeDue(t0 + 605999ms, true));
    EXPECT_TRUE(clock.ChangeDue(t0 + 606s, true));
}

// The next step takes over as soon as it shows, whatever is left of the
// dwell, paused or not; a paused sequence stays paused on the new step with
// its whole dwell.
TEST(SequenceClock, ASkipChangesAtOnceAndAPausedSequenceStaysPaused)
{
    SequenceClock clock = ThreeSteps();
    clock.Start(t0, 0);
    clock.Skip();
    EXPECT_TRUE(clock.PrepareDue(t0 + 1s, true));
    EXPECT_TRUE(clock.ChangeDue(t0 + 1s, true));
    clock.Changed(t0 + 1200ms);
    EXPECT_EQ(clock.Current(), 1u);
    EXPECT_FALSE(clock.Skipping());
    EXPECT_FALSE(clock.ChangeDue(t0 + 2s, true));

    clock.Pause(t0 + 2s);
    clock.Skip();
    EXPECT_TRUE(clock.PrepareDue(t0 + 3s, true));
    EXPECT_TRUE(clock.ChangeDue(t0 + 3s, true));
    clock.Changed(t0 + 3s);
    EXPECT_EQ(clock.Current(), 2u);
    EXPECT_TRUE(clock.Paused());
    EXPECT_EQ(clock.Remaining(t0 + 900s), 8000ms);
    EXPECT_FALSE(clock.ChangeDue(t0 + 900s, true));
}

// A step that fails is passed over for the one after it; the step that shows
// keeps showing meanwhile. When every other step failed in a row, none is
// tried again for the round wait or the dwell of the step that shows,
// whichever is longer.
TEST(SequenceClock, FailedStepsArePassedOverAndAFailedRoundWaits)
{
    SequenceClock clock = ThreeSteps();
    clock.Start(t0, 0);
    EXPECT_FALSE(clock.CandidateFailed(t0 + 7s));
    EXPECT_EQ(clock.Candidate(), 2u);
    EXPECT_TRUE(clock.PrepareDue(t0 + 7s, true));
    EXPECT_TRUE(clock.CandidateFailed(t0 + 8s)); // step 2 failed too: the round
    EXPECT_EQ(clock.Current(), 0u);
    EXPECT_EQ(clock.Candidate(), 1u);
    EXPECT_FALSE(clock.PrepareDue(t0 + 17999ms, true)); // the 10 s dwell is the longer
    EXPECT_TRUE(clock.PrepareDue(t0 + 18s, true));

    // A success ends the count: one more failure is no round.
    clock.Changed(t0 + 20s);
    EXPECT_EQ(clock.Current(), 1u);
    EXPECT_FALSE(clock.CandidateFailed(t0 + 21s));
    EXPECT_EQ(clock.Candidate(), 0u);
    // A skip is the operator's: it tries at once, even in the wait.
    EXPECT_TRUE(clock.CandidateFailed(t0 + 22s));
    EXPECT_FALSE(clock.PrepareDue(t0 + 23s, true));
    clock.Skip();
    EXPECT_TRUE(clock.PrepareDue(t0 + 23s, true));
}

// A step that shows nothing (its stream failed) ends its dwell at once, so
// the next step is connected and takes over as soon as it has a picture.
TEST(SequenceClock, AStepThatFailedWhileShowingEndsItsDwellAtOnce)
{
    SequenceClock clock = ThreeSteps();
    clock.Start(t0, 0);
    EXPECT_TRUE(clock.PrepareDue(t0 + 1s, false));
    EXPECT_TRUE(clock.ChangeDue(t0 + 1s, false));
    // But not within the wait after a failed round.
    clock.CandidateFailed(t0 + 1s);
    clock.CandidateFailed(t0 + 2s);
    EXPECT_FALSE(clock.PrepareDue(t0 + 3s, false));
    EXPECT_TRUE(clock.PrepareDue(t0 + 12s, false));
}

TEST(SequenceClock, OneStepNeverChanges)
{
    SequenceClock clock({5s});
    clock.Start(t0, 0);
    EXPECT_EQ(clock.Candidate(), 0u);
    clock.Skip();
    EXPECT_FALSE(clock.PrepareDue(t0 + 100s, false));
    EXPECT_FALSE(clock.ChangeDue(t0 + 100s, false));
    EXPECT_FALSE(clock.CandidateFailed(t0 + 100s));
    SequenceClock none;
    none.Start(t0, 3);
    EXPECT_FALSE(none.PrepareDue(t0 + 100s, true));
}

TEST(SequenceClock, TheLabelNamesTheSequenceTheStepAndItsSource)
{
    EXPECT_EQ(SequenceTileLabel("Gates", 1, 5, "Source 3 \xC2\xB7 N/A"),
              "Gates 2/5 \xC2\xB7 Source 3 \xC2\xB7 N/A");
    EXPECT_EQ(SequenceTileLabel("Gates", 0, 5, "Gate north", true),
              "Gates 1/5 (paused) \xC2\xB7 Gate north");
}
