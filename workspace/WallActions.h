#pragma once

// What runs the wall by itself (a tour of presets) gives way to the
// operator: every operator action on the wall (a drop on a wall window,
// "Send to wall", "Clear", a context-menu command, a restore, a mode
// switch) is told here, and the one listener stops. Toolkit-free.

#include <functional>
#include <string>

// One listener at a time; an empty function for none.
void SetWallActionListener(std::function<void(const std::string& action)> listener);
// `action` says what the operator did, for the log ("a drop on a wall window").
void OperatorActedOnWall(const std::string& action);
