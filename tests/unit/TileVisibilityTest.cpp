// Which tiles nobody can see, from the rectangles the screen holds: shown,
// minimised, off every monitor, under the main window (which stays on top
// of the wall), and the borders between those.

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "playback/tile/TileVisibility.h"

namespace {

// Two monitors side by side, 1920x1200 each; the main window in the middle
// of the left one.
const std::vector<ScreenRect> kTwoMonitors = {{0, 0, 1920, 1200}, {1920, 0, 1920, 1200}};
const MainWindowView kMain{{100, 100, 1000, 800}, true, false};

struct VisibilityCase {
    const char* name;
    TileView tile;
    MainWindowView main;
    std::vector<ScreenRect> monitors;
    bool hidden;
};

void PrintTo(const VisibilityCase& c, std::ostream* out)
{
    *out << c.name;
}

TileView Wall(int x, int y, int width = 480, int height = 300)
{
    TileView tile;
    tile.rect = {x, y, width, height};
    tile.shown = true;
    return tile;
}

TileView Minimised(TileView tile)
{
    tile.minimised = true;
    return tile;
}

TileView Unmapped(TileView tile)
{
    tile.shown = false;
    return tile;
}

TileView InMain(TileView tile)
{
    tile.inMainWindow = true;
    return tile;
}

TileView AboveMain(TileView tile)
{
    tile.aboveMainWindow = true;
    return tile;
}

TileView CoveredBy(TileView tile, std::vector<ScreenRect> covers)
{
    tile.coveredBy = std::move(covers);
    return tile;
}

// The right monitor shown by one tile over all of it.
const ScreenRect kRightMonitor{1920, 0, 1920, 1200};

MainWindowView MainMinimised()
{
    MainWindowView main = kMain;
    main.minimised = true;
    return main;
}

MainWindowView MainUnmapped()
{
    MainWindowView main = kMain;
    main.shown = false;
    return main;
}

const VisibilityCase kCases[] = {
    {"InViewOnTheLeftMonitor", Wall(1200, 0), kMain, kTwoMonitors, false},
    {"InViewOnTheRightMonitor", Wall(1920, 0), kMain, kTwoMonitors, false},
    {"FullyUnderTheMainWindow", Wall(200, 200), kMain, kTwoMonitors, true},
    {"ExactlyTheMainWindowsRectangle", Wall(100, 100, 1000, 800), kMain, kTwoMonitors, true},
    {"OneColumnOutLeft", Wall(99, 200), kMain, kTwoMonitors, false},
    {"OneColumnOutRight", Wall(621, 200), kMain, kTwoMonitors, false},
    {"OneRowOutAbove", Wall(200, 99), kMain, kTwoMonitors, false},
    {"OneRowOutBelow", Wall(200, 601), kMain, kTwoMonitors, false},
    {"LargerThanTheMainWindow", Wall(0, 0, 1920, 1200), kMain, kTwoMonitors, false},
    {"UnderTheMainWindowWhileItIsMinimised", Wall(200, 200), MainMinimised(), kTwoMonitors, false},
    {"UnderTheMainWindowWhileItIsUnmapped", Wall(200, 200), MainUnmapped(), kTwoMonitors, false},
    {"MainWindowsOwnTileIsNeverCoveredByIt", InMain(Wall(200, 200)), kMain, kTwoMonitors, false},
    {"MainWindowsOwnTileWhileItIsMinimised", Minimised(InMain(Wall(200, 200))), MainMinimised(),
     kTwoMonitors, true},
    {"Minimised", Minimised(Wall(1200, 0)), kMain, kTwoMonitors, true},
    {"NotMapped", Unmapped(Wall(1200, 0)), kMain, kTwoMonitors, true},
    {"NoSize", Wall(1200, 0, 0, 300), kMain, kTwoMonitors, true},
    {"RightOfEveryMonitor", Wall(3840, 0), kMain, kTwoMonitors, true},
    {"LeftOfEveryMonitor", Wall(-480, 0), kMain, kTwoMonitors, true},
    {"BelowEveryMonitor", Wall(1200, 1200), kMain, kTwoMonitors, true},
    {"OnePixelOnTheScreen", Wall(-479, 0), kMain, kTwoMonitors, false},
    {"AcrossTheMonitorsBorder", Wall(1700, 0), kMain, kTwoMonitors, false},
    // Half under the main window, the other half off every monitor: no
    // part of it can be seen.
    {"UnderTheMainWindowAndOffTheScreen",
     Wall(-200, 200),
     {{-10, 100, 1000, 800}, true, false},
     kTwoMonitors,
     true},
    // The part beyond the main window falls into the gap between two
    // monitors that do not touch: nobody sees it there.
    {"UnderTheMainWindowAndInAGap",
     Wall(500, 200),
     kMain,
     {{0, 0, 800, 1200}, {1000, 0, 1920, 1200}},
     true},
    // Past the gap it reaches the next monitor beyond the main window.
    {"UnderTheMainWindowAcrossAGap",
     Wall(700, 200),
     kMain,
     {{0, 0, 800, 1200}, {1000, 0, 1920, 1200}},
     false},
    // A tile over its whole monitor stands above the main window: the main
    // window's rectangle holds none of it there anyway, and on a monitor the
    // size of the main window it still is not covered.
    {"OverItsWholeMonitorAboveTheMainWindow",
     AboveMain(Wall(100, 100, 1000, 800)),
     kMain,
     {{100, 100, 1000, 800}},
     false},
    // ... and hides the wall windows below it on its monitor.
    {"UnderATileOverItsMonitor", CoveredBy(Wall(1920, 0), {kRightMonitor}), kMain, kTwoMonitors,
     true},
    {"UnderATileOverItsMonitorFillingItToo", CoveredBy(Wall(1920, 0, 1920, 1200), {kRightMonitor}),
     kMain, kTwoMonitors, true},
    // A part on the other monitor is still seen.
    {"AcrossTheBorderOfAMonitorShownByOneTile", CoveredBy(Wall(1700, 0), {kRightMonitor}), kMain,
     kTwoMonitors, false},
    {"UnderATileOverTheOtherMonitor", CoveredBy(Wall(1200, 0), {kRightMonitor}), kMain,
     kTwoMonitors, false},
    // Its part on the left monitor under the main window, the part on the
    // right one under the tile shown over that monitor.
    {"EachPartUnderAnotherCover",
     CoveredBy(Wall(1000, 200, 1000, 300), {kRightMonitor}),
     {{900, 100, 1020, 800}, true, false},
     kTwoMonitors,
     true},
    // The workspace shown by one of its panels hides the others.
    {"AWorkspacePanelUnderOneShownOverTheWorkspace",
     CoveredBy(InMain(Wall(300, 300, 268, 200)), {{299, 300, 536, 400}}), kMain, kTwoMonitors,
     true},
    {"NoMonitorKnownStillCovered", Wall(200, 200), kMain, {}, true},
    {"NoMonitorKnownInView", Wall(1200, 0), kMain, {}, false},
};

class TileVisibility : public ::testing::TestWithParam<VisibilityCase> {};

TEST_P(TileVisibility, DecidesWhetherAnybodyCanSeeTheTile)
{
    const VisibilityCase& c = GetParam();
    EXPECT_EQ(TileHidden(c.tile, c.main, c.monitors), c.hidden);
}

INSTANTIATE_TEST_SUITE_P(Screens, TileVisibility, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
