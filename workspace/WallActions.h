#pragma once

// What the operator does to the wall (a drop on a wall window, "Send to
// wall", "Clear", a context-menu command, a restore, a mode switch, a new
// arrangement of the monitors), told to whoever listens: what runs the wall
// by itself gives way there (a tour of presets stops, an alarm of the
// message bus ends on the monitor the action touched). The workspace only
// calls out; its listeners lie above it. Toolkit-free; user-interface thread.

#include <functional>
#include <string>

// A rectangle of the desktop, in pixels: the window or monitor an action
// touched.
struct WallArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// `action` says what the operator did, for the log ("a drop on a wall
// window"); `where` is null when the action concerns the whole wall.
using WallActionListener = std::function<void(const std::string& action, const WallArea* where)>;

// Adds a listener; the number returned removes it again.
int AddWallActionListener(WallActionListener listener);
void RemoveWallActionListener(int id);

void OperatorActedOnWall(const std::string& action, const WallArea* where = nullptr);
