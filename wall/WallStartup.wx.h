#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Start-up steps of the wall, called by the shell: the stored arrangement and
// resolution applied, then the monitor choice refilled.
void ApplyStoredArrangement(int32_t arrangement, int32_t width, int32_t height);
// The same, where a value not stored (a first start) is the one of the wall
// the X server's monitors form; the log says which wall that is, or why the
// monitors form none and which is assumed instead.
void ApplyStartupArrangement(std::optional<int32_t> arrangement, std::optional<int32_t> width,
                             std::optional<int32_t> height);
void FillMonitorChoice();
// Entries the monitor choice lists after this PC's own monitors (the
// monitors of other PCs of the wall), asked at every fill; an empty
// function for none.
void SetMonitorChoiceExtras(std::function<std::vector<std::string>()> extras);
// The arrangement state the shell writes at close.
int32_t CurrentArrangement();
int32_t CurrentMonitorWidth();
int32_t CurrentMonitorHeight();
