#pragma once

// The drag of a source from the input list (or of a sequence from the
// sequence list) onto a video panel: a global armed flag and the source
// number of the row whose drag began last. The number outlives the drag;
// only the flag says whether a drag is armed.

#include <cstdint>
#include <string>

extern int32_t g_dragActive; // 1 while a drag is armed
extern int32_t g_dragSource; // -1 until the first drag
// The name of the sequence being dragged from the sequence list; empty
// while a source is dragged.
extern std::string g_dragSequence;
