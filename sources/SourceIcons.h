#pragma once

// Images of g_sourceIcons: what a row of the input list shows.
constexpr int kUsedSourceIcon = 0; // "cam_on.ico": the row holds a configured source
constexpr int kFreeSourceIcon = 1; // "cam_off.ico": the row is free
