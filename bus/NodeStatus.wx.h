#pragma once

// A wall node's own small window: the operator's window stays hidden on a
// node (its monitors belong to the wall), and this one says what the node
// is, how its bus stands and how many windows it shows. Closing it closes
// the program.
//
// User-interface thread only.

#include "bus/BusSettings.h"

// Whether the program starts as a wall node: the role says so and the bus
// is on with settings it can use. A node without a bus would be a program
// nobody could reach, so it starts as a console instead.
bool StartsAsWallNode(const BusSettings& settings);

// Opens the status window (owned by the main window, so it goes with it).
void OpenNodeStatusWindow(const BusSettings& settings);
