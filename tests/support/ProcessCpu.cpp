#include "support/ProcessCpu.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace pxwtest {

double SelfCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

namespace {

// Fields 14 to 17 of /proc/PID/stat: its own user and system time, and that
// of its children it has reaped, in seconds.
struct StatTimes {
    double own = 0, reapedChildren = 0;
};

StatTimes TimesOf(long pid)
{
    StatTimes times;
    if (pid <= 0)
        return times;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The command name may hold spaces; the fields after it are plain.
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 > text.size())
        return times;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (int i = 3; i <= 17 && fields >> field; ++i) {
        if (i == 14 || i == 15) // utime, stime
            times.own += std::atof(field.c_str()) / tick;
        else if (i == 16 || i == 17) // cutime, cstime
            times.reapedChildren += std::atof(field.c_str()) / tick;
    }
    return times;
}

void AddChildren(long pid, std::vector<long>& into)
{
    // The children its main thread started (where the program starts its
    // stream hosts).
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                       "/children");
    for (long child = 0; list >> child;) {
        into.push_back(child);
        AddChildren(child, into);
    }
}

} // namespace

double ProcessCpuSeconds(long pid)
{
    return TimesOf(pid).own;
}

std::vector<long> DescendantProcesses()
{
    std::vector<long> all;
    AddChildren(::getpid(), all);
    return all;
}

double FamilyCpuSeconds()
{
    rusage reaped{};
    getrusage(RUSAGE_CHILDREN, &reaped);
    double seconds = SelfCpuSeconds() + double(reaped.ru_utime.tv_sec + reaped.ru_stime.tv_sec) +
                     double(reaped.ru_utime.tv_usec + reaped.ru_stime.tv_usec) / 1e6;
    for (long pid : DescendantProcesses()) {
        const StatTimes times = TimesOf(pid);
        seconds += times.own + times.reapedChildren;
    }
    return seconds;
}

long XServerPid()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || display[0] != ':')
        return -1;
    std::ifstream lock("/tmp/.X" + std::string(display + 1, std::strcspn(display + 1, ".")) +
                       "-lock");
    long pid = -1;
    lock >> pid;
    return pid;
}

} // namespace pxwtest
