#pragma once

#include <functional>

namespace pxwtest {

// Crash safety of a writer: `attempts` times, a child process calls
// `writeInTurn(i)` for i = 0, 1, 2, ... and is killed with SIGKILL at a
// different moment each time; after each kill `afterKill(attempt)` looks at
// what the killed writer left.
void KillWhileWriting(int attempts, const std::function<void(int i)>& writeInTurn,
                      const std::function<void(int attempt)>& afterKill);

} // namespace pxwtest
