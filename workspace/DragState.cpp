#include "workspace/DragState.h"

int32_t g_dragActive = 0;
int32_t g_dragSource = -1;
std::string g_dragSequence;
