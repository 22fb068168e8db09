#pragma once

// CPU time of processes, for benchmarks that print what playing costs.

namespace pxwtest {

// User + system seconds of this process so far.
double SelfCpuSeconds();
// User + system seconds of process `pid` so far, from /proc; 0 when it is gone.
double ProcessCpuSeconds(long pid);
// The pid of the X server of $DISPLAY, from its lock file; -1 when unknown.
long XServerPid();

} // namespace pxwtest
