// Which stream a tile plays for its size: the two thresholds with their gap,
// the wait for the size to hold still, and which sources have a sub-stream.

#include <gtest/gtest.h>

#include <vector>

#include "playback/panel/StreamChoice.h"

namespace {

using namespace std::chrono_literals;
using media::StreamKind;
using Clock = std::chrono::steady_clock;

constexpr StreamKind kMain = StreamKind::Main;
constexpr StreamKind kSub = StreamKind::Sub;

const char* Name(StreamKind kind)
{
    return StreamKindName(kind);
}

SourceEntry Source(int32_t type)
{
    SourceEntry entry;
    entry.used = 1;
    entry.type = type;
    entry.address = "10.0.0.7";
    return entry;
}

} // namespace

TEST(StreamChoice, ATileStartsOnTheStreamItsSizeNeeds)
{
    const struct {
        TileSize size;
        bool hasSub;
        StreamKind expected;
    } cases[] = {
        {{480, 300}, true, kSub},    // a 4x4 wall tile on 1920x1200
        {{640, 360}, true, kSub},    // the sub-stream's own size
        {{640, 400}, true, kSub},    // a 3x3 tile: between the thresholds
        {{960, 480}, true, kSub},    // exactly twice the sub-stream: not above
        {{960, 540}, true, kMain},   // a 2x2 tile on 1920x1080
        {{1920, 1200}, true, kMain}, // a 1x1 layout, a maximised window
        {{0, 0}, true, kSub},        // not laid out yet
        {{1920, 1200}, false, kMain},
        {{480, 300}, false, kMain}, // no sub-stream: always the main stream
    };
    for (const auto& c : cases)
        EXPECT_STREQ(Name(StartingStream(c.size, c.hasSub)), Name(c.expected))
            << c.size.width << "x" << c.size.height << (c.hasSub ? "" : " without sub-stream");
}

// Between the thresholds a tile keeps what it plays: the gap is what keeps
// a tile near one threshold from flipping.
TEST(StreamChoice, BetweenTheThresholdsATileKeepsItsStream)
{
    const struct {
        StreamKind current;
        TileSize size;
        StreamKind expected;
    } cases[] = {
        {kSub, {480, 300}, kSub},   {kSub, {800, 500}, kSub},    {kSub, {960, 480}, kSub},
        {kSub, {961, 480}, kMain},  {kSub, {1920, 1080}, kMain}, {kMain, {1920, 1080}, kMain},
        {kMain, {960, 480}, kMain}, {kMain, {800, 500}, kMain},  {kMain, {640, 360}, kMain},
        {kMain, {639, 360}, kSub},  {kMain, {480, 300}, kSub},   {kMain, {0, 0}, kMain},
        {kSub, {0, 0}, kSub},       {kMain, {-5, 300}, kMain},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(Name(WantedStream(c.current, c.size, true)), Name(c.expected))
            << Name(c.current) << " at " << c.size.width << "x" << c.size.height;
    EXPECT_EQ(WantedStream(kMain, {480, 300}, false), kMain);
}

// One tile over time, on a clock the test moves: each step is a size seen at
// a time, and the switch (if any) the chooser asks for then.
TEST(StreamChoice, ASwitchWaitsUntilTheSizeHoldsStill)
{
    struct Step {
        Clock::duration at;
        TileSize size;
        std::optional<StreamKind> switchTo;
    };
    const struct {
        const char* what;
        TileSize start;
        std::vector<Step> steps;
    } cases[] = {
        {"a wall tile is maximised and restored",
         {480, 300},
         {{0ms, {1920, 1200}, {}},
          {299ms, {1920, 1200}, {}},
          {300ms, {1920, 1200}, kMain},
          {400ms, {1920, 1200}, {}},
          {1000ms, {480, 300}, {}},
          {1300ms, {480, 300}, kSub}}},
        {"a drag across both thresholds and back switches at most once, at its end",
         {480, 300},
         {{0ms, {700, 420}, {}},
          {100ms, {1100, 650}, {}},
          {200ms, {1500, 900}, {}},
          {300ms, {1000, 600}, {}},
          {400ms, {600, 340}, {}},
          {500ms, {900, 560}, {}},
          {799ms, {900, 560}, {}},
          {800ms, {900, 560}, kMain},
          {2000ms, {900, 560}, {}}}},
        {"a drag that ends between the thresholds keeps the stream",
         {1920, 1200},
         {{0ms, {1000, 600}, {}}, {100ms, {700, 400}, {}}, {1000ms, {700, 400}, {}}}},
        {"a tile hovering around the thresholds switches once",
         {1920, 1080},
         {{0ms, {650, 370}, {}},
          {500ms, {650, 370}, {}},
          {1000ms, {630, 350}, {}},
          {1300ms, {630, 350}, kSub},
          {1500ms, {650, 370}, {}},
          {2000ms, {970, 490}, {}},
          {2200ms, {950, 470}, {}},
          {3000ms, {950, 470}, {}}}},
    };
    const Clock::time_point origin = Clock::time_point(100h);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StreamChooser chooser;
        const StreamKind first = chooser.Start(origin - 1h, c.start, true);
        StreamKind current = first;
        for (const Step& step : c.steps) {
            const std::optional<StreamKind> got = chooser.Observe(origin + step.at, step.size);
            EXPECT_EQ(got.has_value(), step.switchTo.has_value())
                << "at " << std::chrono::duration_cast<std::chrono::milliseconds>(step.at).count()
                << " ms";
            if (got && step.switchTo) {
                EXPECT_EQ(*got, *step.switchTo);
            }
            if (got)
                current = *got;
            EXPECT_EQ(chooser.Current(), current);
        }
    }
}

TEST(StreamChoice, WithoutASubStreamNothingSwitches)
{
    StreamChooser chooser;
    const Clock::time_point t0 = Clock::time_point(100h);
    EXPECT_EQ(chooser.Start(t0, {480, 300}, false), kMain);
    EXPECT_FALSE(chooser.Observe(t0 + 1s, {200, 100}));
    EXPECT_FALSE(chooser.Observe(t0 + 5s, {200, 100}));
    EXPECT_EQ(chooser.Current(), kMain);
}

// A stream that would not play is not asked for again and again; a new
// start (another source, the operator playing it again) asks again.
TEST(StreamChoice, AFailedSwitchIsNotTriedAgainUntilTheNextStart)
{
    StreamChooser chooser;
    const Clock::time_point t0 = Clock::time_point(100h);
    chooser.Start(t0, {480, 300}, true);
    ASSERT_EQ(chooser.Observe(t0 + 1s, {1920, 1200}).value_or(kSub), kSub);
    ASSERT_EQ(chooser.Observe(t0 + 2s, {1920, 1200}), kMain);
    chooser.SwitchFailed(kSub);
    EXPECT_EQ(chooser.Current(), kSub);
    EXPECT_FALSE(chooser.Observe(t0 + 5s, {1920, 1200}));
    EXPECT_FALSE(chooser.Observe(t0 + 9s, {1900, 1100}));
    EXPECT_EQ(chooser.Start(t0 + 10s, {1920, 1200}, true), kMain);
    EXPECT_EQ(chooser.Observe(t0 + 11s, {480, 300}), std::nullopt);
    EXPECT_EQ(chooser.Observe(t0 + 12s, {480, 300}), kSub);
}

// A tile whose sub-stream fails goes to the main stream only for faults the
// main stream would not share; an offline camera stays on the cheap stream
// for when it returns.
TEST(StreamChoice, OnlyAFaultOfTheSubStreamItselfSendsATileToTheMainStream)
{
    using media::StreamFault;
    const struct {
        StreamFault fault;
        bool itself;
    } cases[] = {
        {StreamFault::NotFound, true},    // the template names no stream of the device
        {StreamFault::Unsupported, true}, // a stream this program cannot decode
        {StreamFault::Damaged, true},     // the sub-stream's data is broken
        {StreamFault::Refused, false},    // the device: either stream
        {StreamFault::Unreachable, false}, {StreamFault::Unauthorised, false},
        {StreamFault::TimedOut, false},    {StreamFault::Ended, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FaultOfTheStreamItself(c.fault), c.itself) << media::StreamFaultCaption(c.fault);
}

TEST(StreamChoice, OnlyDevicesWhoseProtocolNamesASubStreamHaveOne)
{
    const device::ProtocolTable table = device::ProtocolTable::ParseText(
        "0 rtsp 554 rtsp://{ip}:{port}/live rtsp://{ip}:{port}/live-sub\n"
        "2 rtsp 554 rtsp://{ip}:{port}/axis-media/media.amp\n"
        "18 rtsp 554 rtsp://{ip}:{port}/u rtsp://{ip}:{port}/u-sub\n");
    const struct {
        int32_t type;
        bool hasSub;
    } cases[] = {
        {0, true},                     // N/A: plain RTSP, code 0, with a sub template
        {2, false},                    // Axis: no sub template
        {4, false},                    // no entry at all
        {SourceTypeLocalFile, false},  // a file never has one
        {SourceTypeStreamUrl, false},  // nor a stream URL, whatever the table holds
        {SourceTypeOpenGLDemo, false}, // nor the demo
    };
    for (const auto& c : cases)
        EXPECT_EQ(SourceHasSubStream(Source(c.type), table), c.hasSub) << "type " << c.type;
}

TEST(StreamChoice, TheSubTemplateIsUsedOnlyWhenAskedForAndPresent)
{
    const device::ProtocolTable table = device::ProtocolTable::ParseText(
        "0 rtsp 554 rtsp://{ip}:{port}/main rtsp://{ip}:{port}/sub\n"
        "2 rtsp 554 rtsp://{ip}:{port}/only\n");
    EXPECT_EQ(device::UrlTemplateFor(*table.Find(0), true), "rtsp://{ip}:{port}/sub");
    EXPECT_EQ(device::UrlTemplateFor(*table.Find(0), false), "rtsp://{ip}:{port}/main");
    EXPECT_EQ(device::UrlTemplateFor(*table.Find(2), true), "rtsp://{ip}:{port}/only");
    EXPECT_EQ(device::UrlTemplateFor(*table.Find(2), false), "rtsp://{ip}:{port}/only");
}

// Full screen and back: the size comes in one step, so the switch it needs
// is due at once; and back at its size, a tile between the thresholds plays
// again what it played there before, not what the full screen left it on.
TEST(StreamChoice, ASizeTakenInOneStepSwitchesAtOnceAndBackToWhatPlayedThere)
{
    const Clock::time_point t0 = Clock::time_point(100h);
    const struct {
        const char* what;
        TileSize tile;
        bool hasSub;
        StreamKind first;
        TileSize full;
        std::optional<StreamKind> toFull;
        std::optional<StreamKind> back;
    } cases[] = {
        {"a 4x4 wall tile", {480, 300}, true, kSub, {1920, 1200}, kMain, kSub},
        {"a 3x3 wall tile, between the thresholds",
         {640, 400},
         true,
         kSub,
         {1920, 1200},
         kMain,
         kSub},
        {"a 2x2 wall tile", {960, 600}, true, kMain, {1920, 1200}, {}, {}},
        {"a workspace panel over a workspace smaller than the sub-stream's picture",
         {268, 200},
         true,
         kSub,
         {536, 400},
         {},
         {}},
        {"a monitor of 800x600", {400, 300}, true, kSub, {800, 600}, kMain, kSub},
        {"no sub-stream", {480, 300}, false, kMain, {1920, 1200}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StreamChooser chooser;
        ASSERT_EQ(chooser.Start(t0, c.tile, c.hasSub), c.first);
        const StreamKind before = chooser.Current();
        EXPECT_EQ(chooser.Jumped(t0 + 1ms, c.full), c.toFull);
        // Holding still there asks for nothing more.
        EXPECT_FALSE(chooser.Observe(t0 + 5s, c.full));
        EXPECT_EQ(chooser.Jumped(t0 + 6s, c.tile, before), c.back);
        EXPECT_EQ(chooser.Current(), before);
        EXPECT_FALSE(chooser.Observe(t0 + 10s, c.tile));
    }
}

// Back at a size past the far threshold, the size wins over what played
// there before; a tile whose switch failed stays where it is; a window not
// laid out yet says nothing.
TEST(StreamChoice, AJumpBackFollowsTheThresholdsAndAFailedSwitch)
{
    const Clock::time_point t0 = Clock::time_point(100h);
    StreamChooser chooser;
    chooser.Start(t0, {1920, 1200}, true);
    EXPECT_EQ(chooser.Jumped(t0 + 1s, {480, 300}, kMain), kSub);
    EXPECT_EQ(chooser.Jumped(t0 + 2s, {1920, 1200}, kSub), kMain);
    EXPECT_FALSE(chooser.Jumped(t0 + 3s, {0, 0}, kSub));
    EXPECT_EQ(chooser.Current(), kMain);
    chooser.SwitchFailed(kMain);
    EXPECT_FALSE(chooser.Jumped(t0 + 4s, {480, 300}, kSub));
    EXPECT_EQ(chooser.Current(), kMain);
}
