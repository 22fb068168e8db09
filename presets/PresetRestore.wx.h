#pragma once

// Restoring a preset: the stored windows replace the wall, provided the
// preset was saved in the current mode.
//
// A restore runs over many turns of the event loop, opening windows for a
// short while in each, so that the user interface, the tiles and a
// termination signal are served meanwhile however long the file is. The
// operator may restore again, clear the wall or close the program at any
// moment; that ends the restore under way.

#include <functional>
#include <string>

// Whether a preset is still being restored.
bool PresetRestoreUnderWay();

// How a restore that ran to its end went, for whoever asked for it.
enum class PresetRestoreOutcome {
    Restored,     // the preset's windows are the wall
    ModeMismatch, // saved in another mode: the wall stays as it was
    NoWindows,    // nothing to open: the wall stays as it was
};
struct PresetRestoreRequest {
    // No message box (a tour runs unattended, the message bus asked and
    // nobody may be at the console to answer): what a message would say
    // goes to the log only.
    bool quiet = false;
    // Called once the restore ended by itself; not when it was cancelled
    // (another restore, the wall cleared, the program closing).
    std::function<void(PresetRestoreOutcome)> done;
};

// Replaces the wall by the windows of the preset file at `path`, over the
// next turns of the event loop (a restore under way ends first). A window
// that played a sequence plays it again when the file beside the preset
// says so and the sequence is there; else its stored source. False, and
// nothing changes, when the file cannot be opened.
bool RestorePresetFile(const std::string& path, PresetRestoreRequest request = {});
