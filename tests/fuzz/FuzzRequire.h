#pragma once

// A fuzz target's check: a broken expectation ends the run, so the fuzzer
// keeps the input that broke it.

#include <cstdlib>

inline void Require(bool condition)
{
    if (!condition)
        std::abort();
}
