#pragma once

// What a wall node does to show the wall its console wants: which of its
// windows stay (matched by their rectangle), which open, which close, what
// each plays and how it stands. The node's windows are described here as
// plain values; the node carries the plan out on its windows
// (bus/WallNode.wx.cpp). Toolkit-free.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bus/WallNodes.h"

// One of the node's windows as it is now.
struct ShownWindow {
    // Where it stands docked on the wall (a floating or full-screen window:
    // where it goes back to).
    WallRect rect;
    int source = -1;      // the source it plays; -1 for none
    std::string sequence; // the sequence it plays; empty for none
    // The sequence's steps as it plays them: source numbers and seconds.
    std::vector<std::pair<int, int>> steps;
    bool floating = false;
    bool fullScreen = false;
};

struct WindowStep {
    enum class Kind {
        Keep,  // window `shown` stays
        Open,  // a new window at `wanted`'s rectangle
        Close, // window `shown` goes
    };
    Kind kind = Kind::Keep;
    int shown = -1;  // index into the shown windows; -1 for Open
    int wanted = -1; // index into the desired windows; -1 for Close
    // Play what the desired window plays (or stop, when it plays nothing).
    bool play = false;
    bool setFloating = false; // float or dock to the desired look
    bool setFullScreen = false;
};

// The steps from `shown` to `wall`: every desired window is matched with
// the first unmatched shown window of the same rectangle, or opened; every
// shown window left over closes. A kept window plays again when what it
// plays differs, when a row it plays is among `changedRows`, or when
// `modeChanged` (the mode goes with every stream's start). Closes come
// first, so a window never stands over one that is about to go.
std::vector<WindowStep> PlanWall(const std::vector<ShownWindow>& shown, const DesiredWall& wall,
                                 const std::set<int>& changedRows, bool modeChanged);

// Why `wall` cannot be shown on a node with `monitors` (empty when it can):
// every window's centre lies on one of the monitors, and every source it
// names passes CheckDesiredSource.
std::string CheckDesiredWall(const DesiredWall& wall, const std::vector<WallRect>& monitors);

// Why `source` cannot be a row of the node's table: a type the program
// does not play, an address with control characters. Empty when it can.
std::string CheckDesiredSource(const DesiredSource& source);

// Every source a desired wall names (windows' and steps'), by number; a
// number named twice with different rows is a fault of the document.
std::optional<std::vector<DesiredSource>> DesiredRows(const DesiredWall& wall, std::string& error);
