#pragma once

// Closes every layout window on the wall, first of g_frames first, until the
// list is empty; each window's close handler stops its playback.
void CloseAllLayoutWindows();
