#pragma once

#include <functional>

class IPPanel;

// Closes every layout window on the wall, first of g_frames first, until the
// list is empty; each window's close handler stops its playback. What
// SetWallFillingStop named is stopped first.
void CloseAllLayoutWindows();

// A task that is still opening windows on the wall over several turns of the
// event loop (a preset being restored) is stopped before the whole wall
// closes, so that a cleared wall stays clear and nothing opens windows while
// the program closes. One at a time; an empty function for none.
void SetWallFillingStop(std::function<void()> stop);

// Plays in `panel` what `model` plays: its source, or its sequence from the
// step it shows.
void PlayAsOn(IPPanel& panel, const IPPanel& model);

// Send to wall and Clear wall for the monitors of other PCs of the wall,
// which the monitor choice lists after this PC's own: `send` gets the
// entry's place among them (0 for the first); `clear` runs with every
// Clear wall. Empty functions for none.
struct RemoteWallActions {
    std::function<void(int)> send;
    std::function<void()> clear;
};
void SetRemoteWallActions(RemoteWallActions actions);
