#pragma once

// The console on the message bus: started once the user interface stands,
// stopped first thing when the main window closes. With the settings'
// broker empty (the default) nothing of it runs: no thread, no connection,
// nothing on the screen.
//
// User-interface thread only.

#include <string>

#include "bus/BusSettings.h"

// Starts the bus with the settings file's "Bus" group.
void StartBus();
// Starts it with `settings`, ending a bus that runs first; settings that
// are off or fail CheckBusSettings leave it off (the log says why).
void StartBus(const BusSettings& settings);
// Says "offline" and ends the connection; waits at most a fraction of a
// second. A bus that is off stays off.
void StopBus();

bool BusRunning();
// The bus's state in one line, as the title band shows it; empty while the
// bus is off.
std::string BusStateText();
