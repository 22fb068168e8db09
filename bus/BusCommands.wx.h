#pragma once

// What each bus command does to the console, once the client has read it
// and found it well-formed: one small handler per command, each checking
// what only the running program knows (is the source configured, has the
// workspace that panel, is there such a monitor, cell or preset, does the
// mode fit) before it changes anything.
//
// User-interface thread only.

#include <string>

#include "bus/BusCommand.h"

class BusAlarms;

// What a handler needs besides the program's globals.
struct BusCommandContext {
    BusAlarms& alarms;
};

// Carries out `command`; returns why it was refused (nothing changed
// then), empty when it was done.
std::string RunBusCommand(const BusCommand& command, BusCommandContext& context);
