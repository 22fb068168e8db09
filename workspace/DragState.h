#pragma once

// The drag of a source from the input list onto a video panel: a global
// armed flag and the source number of the row whose drag began last. The
// number outlives the drag; only the flag says whether a drag is armed.

#include <cstdint>

extern int32_t g_dragActive; // 1 while a drag is armed
extern int32_t g_dragSource; // -1 until the first drag
