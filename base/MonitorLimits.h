#pragma once

#include <cstdint>

// Largest resolution of one monitor the wall accepts, both bounds inclusive;
// first-run sizes are clamped to it as well.
constexpr int32_t kMaxMonitorWidth = 1920;
constexpr int32_t kMaxMonitorHeight = 1200;
