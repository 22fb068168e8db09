#pragma once

// First half of the main window's idle handling: ends a drag whose release no
// panel handled.
void CancelDragOnIdle();

// While the left button is held over the input list, X keeps sending the
// pointer's events to the list, so the release of a drag never reaches the
// panel under the pointer. This makes the list's left-button release hand
// it to that panel instead. Every drag start installs it; calling it again
// (at start-up, say) changes nothing.
void InstallDragRelease();
