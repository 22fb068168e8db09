#include "support/BoundedChild.h"

#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace pxwtest {
namespace {

size_t ResidentBytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoul(line.substr(6)) * 1024; // the kernel counts kB
    }
    return 0;
}

} // namespace

BoundedRun RunBoundedInChild(const std::function<int()>& body, std::chrono::milliseconds timeout,
                             size_t maxResidentBytes)
{
    BoundedRun run;
    // The child starts with the pages of this process (counted as its own
    // until they are freed), so only what it adds is bounded.
    const size_t inherited = ResidentBytes(::getpid());
    const pid_t child = ::fork();
    if (child < 0) {
        run.stopped = "fork failed";
        return run;
    }
    if (child == 0)
        ::_exit(body());

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            run.ended = WIFEXITED(status);
            run.result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (!run.ended)
                run.stopped = "ended by signal " + std::to_string(WTERMSIG(status));
            return run;
        }
        if (std::chrono::steady_clock::now() > deadline)
            run.stopped = "still running after " + std::to_string(timeout.count()) + " ms";
        else if (ResidentBytes(child) > inherited + maxResidentBytes)
            run.stopped =
                "resident memory grew by more than " + std::to_string(maxResidentBytes) + " bytes";
        if (!run.stopped.empty()) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace pxwtest
