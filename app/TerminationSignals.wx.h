#pragma once

class wxApp;

// SIGTERM, SIGINT and SIGHUP (systemd stopping the service, the end of the
// desktop session, Ctrl+C in a terminal) end the program the way closing its
// main window does: layout windows and panels closed, workers joined,
// settings written, exit status 0.
// Thread contract: user-interface thread, once the application object exists.
void EndOnTerminationSignals(wxApp& app);
// Gives the three signals their default action back, for the time after the
// event loop has ended.
void RestoreTerminationSignals();
