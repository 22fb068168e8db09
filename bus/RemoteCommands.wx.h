#pragma once

// The bus commands that name a wall node in their target ("node"): the
// console carries out a play, a stop or a sequence by changing that node's
// desired wall (the window at the node's monitor and cell, opened when
// there is none), and sends an alarm on to the node's own command topic with
// the source's row, since the node has no sources file of its own.
//
// User-interface thread only.

#include <string>

#include "bus/BusCommand.h"

// Carries out `command`, whose target names a node; returns why it was
// refused (nothing changed then), empty when it was done.
std::string RunRemoteCommand(const BusCommand& command);

// The command a node gets for an alarm the console sends on, as JSON.
std::string ForwardedAlarm(const BusCommand& command, const DesiredSource& row);
