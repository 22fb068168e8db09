#pragma once

#include <cstdint>

class IPPanel;

// Starts the OpenGL demo in `panel`: creates the canvas that covers it, sets
// the running flag and starts the animation worker ticking every `periodMs`.
void StartDemoPlayback(IPPanel* panel, int32_t periodMs);
// Destroys the panel's demo canvas; the worker must have been joined before.
void DestroyDemoCanvas(IPPanel* panel);
