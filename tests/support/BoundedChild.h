#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace pxwtest {

// How a bounded run in a child process went.
struct BoundedRun {
    bool ended = false;  // the body returned within the bounds
    int result = -1;     // what it returned, when it ended
    std::string stopped; // why it was killed, when it did not end
};

// Runs `body` in a forked child process so that a call that would wait for
// ever or eat memory without end fails the test instead of taking the test
// (or the machine) with it: the child is killed once it has run `timeout`, or
// once its resident memory has grown by more than `maxResidentBytes`.
BoundedRun RunBoundedInChild(const std::function<int()>& body, std::chrono::milliseconds timeout,
                             size_t maxResidentBytes = size_t(512) << 20);

} // namespace pxwtest
