// A tile as the bus tells it: its document, when it is published, and where
// a wall window stands (monitor and cell) for its name.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "bus/TileDocument.h"
#include "bus/TileSchedule.h"
#include "bus/WallCells.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(BusTiles, TheDocumentHasTheFieldsAnIntegratorReads)
{
    TileDocument tile;
    tile.source = 5;
    tile.name = "Source 5";
    tile.state = TileStateWord(TileState::Retrying);
    tile.reason = "refused";
    tile.since = std::chrono::system_clock::from_time_t(1767455712) + 345ms;
    tile.retryInMs = 2000;
    const nlohmann::json json = nlohmann::json::parse(FormatTileDocument(tile));
    EXPECT_EQ(json["source"], 5);
    EXPECT_EQ(json["name"], "Source 5");
    EXPECT_EQ(json["state"], "retrying");
    EXPECT_EQ(json["reason"], "refused");
    EXPECT_EQ(json["since"], "2026-01-03T15:55:12.345Z");
    EXPECT_TRUE(json["picture_age_ms"].is_null());
    EXPECT_EQ(json["retry_in_ms"], 2000);
    EXPECT_EQ(json["slow"], false);

    TileDocument empty;
    empty.state = TileStateWord(TileState::Empty);
    EXPECT_TRUE(nlohmann::json::parse(FormatTileDocument(empty))["source"].is_null());

    const char* words[] = {"empty",   "connecting", "live",   "live",
                           "stalled", "retrying",   "failed", "stopped"};
    const TileState states[] = {TileState::Empty,  TileState::Connecting, TileState::Live,
                                TileState::Slow,   TileState::Stalled,    TileState::Retrying,
                                TileState::Failed, TileState::Stopped};
    for (size_t i = 0; i < std::size(states); ++i)
        EXPECT_STREQ(TileStateWord(states[i]), words[i]);
    EXPECT_EQ(FormatNameList({"a", "b\"c"}), R"(["a","b\"c"])");
}

TEST(BusTiles, AChangeOfStateGoesAtOnceAgesAtMostOnceASecond)
{
    TileSchedule schedule;
    const Clock::time_point t0 = Clock::time_point(1000h);
    TileDocument live;
    live.source = 1;
    live.state = "live";
    live.pictureAgeMs = 40;
    EXPECT_TRUE(schedule.Offer("panel-1", live, t0));
    EXPECT_FALSE(schedule.Offer("panel-1", live, t0 + 10ms)); // nothing new
    live.pictureAgeMs = 120;
    EXPECT_FALSE(schedule.Offer("panel-1", live, t0 + 250ms)); // only its age
    EXPECT_FALSE(schedule.Offer("panel-1", live, t0 + 750ms));
    EXPECT_TRUE(schedule.Offer("panel-1", live, t0 + 1000ms));
    TileDocument stalled = live;
    stalled.state = "stalled";
    EXPECT_TRUE(schedule.Offer("panel-1", stalled, t0 + 1100ms)); // at once

    // A sweep names the tiles that are gone.
    EXPECT_TRUE(schedule.Offer("wall-1-1", live, t0));
    schedule.Begin();
    schedule.Offer("panel-1", stalled, t0 + 1200ms);
    EXPECT_EQ(schedule.End(), std::vector<std::string>{"wall-1-1"});
    EXPECT_EQ(schedule.Published().count("wall-1-1"), 0u);
    // A new connection publishes everything again.
    schedule.Forget();
    EXPECT_TRUE(schedule.Offer("panel-1", stalled, t0 + 1300ms));
}

TEST(BusTiles, AWallWindowStandsOnACellOfTheLayoutItsMonitorShows)
{
    const std::vector<MonitorRect> monitors = {{0, 0, 1024, 768}, {1024, 0, 1024, 768}};
    // Monitor 2 holds the six windows of layout 3 (one big, five small).
    std::vector<LayoutRect> windows;
    for (const LayoutRect& r : LayoutRectangles(LayoutBig1Small5, 1024, 768, 1024, 0))
        windows.push_back(r);
    // Monitor 1: one window filling cell 3 of a 2 x 2 grid, one floating.
    windows.push_back({512, 0, 512, 384});
    windows.push_back({100, 500, 300, 200});
    // A window off every monitor.
    windows.push_back({5000, 5000, 100, 100});

    // The workspace shows a 4 x 4 grid: monitor 2's windows fit layout 3.
    const std::vector<WallCell> places = PlaceOnWall(monitors, windows, LayoutGrid4x4);
    ASSERT_EQ(places.size(), windows.size());
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(places[i].monitor, 2);
        EXPECT_EQ(places[i].cell, i + 1);
    }
    EXPECT_EQ(MonitorLayout(monitors[0], {windows[6], windows[7]}, LayoutGrid4x4), LayoutGrid2x2);
    EXPECT_EQ(places[6].monitor, 1);
    EXPECT_EQ(places[6].cell, 3);
    EXPECT_EQ(places[7].monitor, 1); // its centre lies in cell 2 of the grid
    EXPECT_EQ(places[7].cell, 2);
    EXPECT_EQ(places[8].monitor, 0);

    // Two windows on one cell: the later one has it.
    const std::vector<WallCell> stacked =
        PlaceOnWall(monitors, {{0, 0, 1024, 768}, {0, 0, 1024, 768}}, LayoutSingle);
    EXPECT_EQ(stacked[0].cell, 0);
    EXPECT_EQ(stacked[1].cell, 1);

    // An empty monitor takes the workspace's layout.
    EXPECT_EQ(MonitorLayout(monitors[0], {}, LayoutBig2Small8), LayoutBig2Small8);
    const auto cell = CellRectangle(monitors[1], LayoutGrid2x2, 4);
    ASSERT_TRUE(cell);
    EXPECT_EQ(*cell, (LayoutRect{1536, 384, 512, 384}));
    EXPECT_FALSE(CellRectangle(monitors[1], LayoutGrid2x2, 5));
    EXPECT_FALSE(CellRectangle(monitors[1], LayoutGrid2x2, 0));
}

} // namespace
