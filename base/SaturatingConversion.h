#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

// A value computed wide, brought back to 32 bits by clamping instead of
// wrapping: stored sizes are not checked, so their products may not fit.
constexpr int32_t SaturateToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}
