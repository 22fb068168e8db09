#pragma once

#include <cstdint>

// Shows the preview picture of an arrangement in ID_MONITOR_PREVIEW; codes
// outside 0..7 leave the preview as it is.
void ShowArrangementPreview(int32_t arrangement);
// Refills the monitor page from the current arrangement: the eight rows of
// ID_MONITOR_LIST with the current one marked, its preview, and the width
// and height fields. No row is selected afterwards.
void FillMonitorList();
