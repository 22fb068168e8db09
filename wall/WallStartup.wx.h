#pragma once

#include <cstdint>

// Start-up steps of the wall, called by the shell: the stored arrangement and
// resolution applied, then the monitor choice refilled.
void ApplyStoredArrangement(int32_t arrangement, int32_t width, int32_t height);
void FillMonitorChoice();
// The arrangement state the shell writes at close.
int32_t CurrentArrangement();
int32_t CurrentMonitorWidth();
int32_t CurrentMonitorHeight();
