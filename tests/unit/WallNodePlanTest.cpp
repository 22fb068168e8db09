// How a wall node gets from the windows it shows to the wall its console
// wants: windows are matched by rectangle, kept ones play again only when
// what they play changed, and a wall it cannot show is refused whole.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/WallNodePlan.h"

namespace {

const WallRect kLeft{0, 0, 1024, 768};
const WallRect kRight{1024, 0, 1024, 768};
const WallRect kRightTop{1024, 0, 512, 384};

DesiredSource Camera(int number)
{
    DesiredSource source;
    source.number = number;
    source.type = 18;
    source.address = "rtsp://127.0.0.1:8554/cam" + std::to_string(number);
    return source;
}

DesiredWindow Showing(const WallRect& rect, int source)
{
    DesiredWindow window;
    window.rect = rect;
    window.source = Camera(source);
    return window;
}

ShownWindow Shown(const WallRect& rect, int source)
{
    ShownWindow window;
    window.rect = rect;
    window.source = source;
    return window;
}

std::string Describe(const std::vector<WindowStep>& steps)
{
    std::string text;
    for (const WindowStep& step : steps) {
        const char* kind = step.kind == WindowStep::Kind::Keep   ? "keep"
                           : step.kind == WindowStep::Kind::Open ? "open"
                                                                 : "close";
        text += std::string(kind) + " " + std::to_string(step.shown) + ">" +
                std::to_string(step.wanted) + (step.play ? " play" : "") +
                (step.setFloating ? " float" : "") + (step.setFullScreen ? " full" : "") + "; ";
    }
    return text;
}

TEST(WallNodePlan, WindowsAreMatchedByRectangleAndChangeOnlyWhatDiffers)
{
    DesiredWall wall;
    wall.windows = {Showing(kLeft, 1), Showing(kRight, 2)};
    const struct {
        const char* what;
        std::vector<ShownWindow> shown;
        std::set<int> changedRows;
        bool modeChanged;
        std::string steps;
    } cases[] = {
        {"nothing shown", {}, {}, false, "open -1>0 play; open -1>1 play; "},
        {"all as wanted", {Shown(kRight, 2), Shown(kLeft, 1)}, {}, false, "keep 1>0; keep 0>1; "},
        {"another source",
         {Shown(kLeft, 1), Shown(kRight, 5)},
         {},
         false,
         "keep 0>0; keep 1>1 play; "},
        {"a row changed",
         {Shown(kLeft, 1), Shown(kRight, 2)},
         {2},
         false,
         "keep 0>0; keep 1>1 play; "},
        {"the mode changed",
         {Shown(kLeft, 1), Shown(kRight, 2)},
         {},
         true,
         "keep 0>0 play; keep 1>1 play; "},
        {"an extra and a moved window",
         {Shown(kRightTop, 2), Shown(kLeft, 1), Shown(kLeft, 1)},
         {},
         false,
         "close 0>-1; close 2>-1; keep 1>0; open -1>1 play; "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(PlanWall(c.shown, wall, c.changedRows, c.modeChanged)), c.steps)
            << c.what;

    // An empty desired wall closes everything.
    EXPECT_EQ(Describe(PlanWall({Shown(kLeft, 1)}, DesiredWall{}, {}, false)), "close 0>-1; ");
}

TEST(WallNodePlan, SequencesEmptyWindowsAndTheirLook)
{
    DesiredWindow sequence;
    sequence.rect = kLeft;
    sequence.sequence = "Gates";
    sequence.steps = {{Camera(1), 10}, {Camera(2), 20}};
    sequence.floating = true;
    DesiredWindow empty;
    empty.rect = kRight;
    empty.fullScreen = true;
    DesiredWall wall;
    wall.windows = {sequence, empty};

    ShownWindow playing = Shown(kLeft, 1);
    playing.sequence = "Gates";
    playing.steps = {{1, 10}, {2, 20}};
    ShownWindow emptyShown = Shown(kRight, -1);
    EXPECT_EQ(Describe(PlanWall({playing, emptyShown}, wall, {}, false)),
              "keep 0>0 float; keep 1>1 full; ");
    EXPECT_EQ(Describe(PlanWall({playing, emptyShown}, wall, {2}, false)),
              "keep 0>0 play float; keep 1>1 full; ");
    playing.steps[1].second = 30; // another dwell is another sequence
    emptyShown.source = 4;        // an empty window stops what it plays
    EXPECT_EQ(Describe(PlanWall({playing, emptyShown}, wall, {}, false)),
              "keep 0>0 play float; keep 1>1 play full; ");
    EXPECT_EQ(Describe(PlanWall({Shown(kLeft, 1)}, wall, {}, false)),
              "keep 0>0 play float; open -1>1 full; ");
}

TEST(WallNodePlan, AWallTheNodeCannotShowIsRefused)
{
    const std::vector<WallRect> monitors = {kLeft, kRight};
    DesiredWall wall;
    wall.windows = {Showing(kLeft, 1), Showing(kRightTop, 2)};
    EXPECT_EQ(CheckDesiredWall(wall, monitors), "");
    wall.windows.push_back(Showing({2048, 0, 1024, 768}, 3));
    EXPECT_EQ(CheckDesiredWall(wall, monitors), "window 3 lies on no monitor of this node");
    wall.windows.pop_back();
    wall.windows[1].source->type = 99;
    EXPECT_EQ(CheckDesiredWall(wall, monitors), "window 2: source 2 is of no known type");
    wall.windows[1].source->type = 0; // a plain RTSP camera
    EXPECT_EQ(CheckDesiredWall(wall, monitors), "");
    wall.windows[1].source->address = "rtsp://x/\x1b[2J";
    EXPECT_EQ(CheckDesiredWall(wall, monitors),
              "window 2: the address of source 2 holds control characters");

    std::string error;
    wall.windows = {Showing(kLeft, 1), Showing(kRight, 1)};
    const auto rows = DesiredRows(wall, error);
    ASSERT_TRUE(rows) << error;
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front(), Camera(1));
    wall.windows[1].source->address = "rtsp://elsewhere/";
    EXPECT_FALSE(DesiredRows(wall, error));
    EXPECT_EQ(error, "source 1 is named with two rows");
}

} // namespace
