#pragma once

// CPU time of processes, for benchmarks that print what playing costs.

#include <vector>

namespace pxwtest {

// User + system seconds of this process so far.
double SelfCpuSeconds();
// User + system seconds of process `pid` so far, from /proc; 0 when it is gone.
double ProcessCpuSeconds(long pid);
// User + system seconds of this process, of the processes it started and of
// those they started in turn: those reaped (the kernel adds theirs to their
// parent's children's time) and those still running.
double FamilyCpuSeconds();
// The processes this process started that are still running, and theirs.
std::vector<long> DescendantProcesses();

// The pid of the X server of $DISPLAY, from its lock file; -1 when unknown.
long XServerPid();

} // namespace pxwtest
