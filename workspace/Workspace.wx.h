#pragma once

#include <cstdint>

// Closes every workspace panel, first of g_panels first; each panel's close
// handler stops its playback and takes it off the list.
void CloseWorkspacePanels();
// Replaces every workspace panel by the empty panels of layout `code`, in
// creation order; stores the code in g_layoutType first. A code outside 1..7
// leaves the workspace empty.
void BuildWorkspaceLayout(int32_t code);
// Rebuilds the workspace with the layout selected in ID_SETUP_LAYOUT (entry
// i is code i + 1): the sources of every panel are dropped, the layout kept.
void RebuildWorkspaceFromLayoutChoice();
