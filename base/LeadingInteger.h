#pragma once

#include <cstdint>
#include <string_view>

// Reads a number the way operators' text and the program's files are read
// everywhere: leading white space and one sign allowed, base 10, reading stops
// at the first other character, text without leading digits is 0. Values
// beyond the 32-bit range saturate instead of wrapping.
int32_t ParseLeadingInteger(std::string_view text);
