#include "playback/host/ForkingTemplate.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "playback/host/DescriptorPassing.h"
#include "playback/host/HostWire.h"
#include "playback/host/TemplateMessages.h"

namespace host {

namespace {

struct Child {
    pid_t pid;
    int pidfd;
};

int PidfdOpen(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

void Report(int socketFd, const TemplateReport& report, const std::vector<int>& fds = {})
{
    SendWithDescriptors(socketFd, Encode(report), fds, 0);
}

// Collects a child that has ended and tells the console how.
void ReportEnded(int socketFd, const Child& child)
{
    int status = 0;
    pid_t done;
    do
        done = ::waitpid(child.pid, &status, WNOHANG);
    while (done < 0 && errno == EINTR);
    HostEnded ended;
    ended.pid = child.pid;
    if (done == child.pid) {
        ended.signalled = WIFSIGNALED(status);
        ended.code = ended.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    } else {
        // Not ours to collect (it never should be): say it ended, of what
        // nobody knows.
        ended.signalled = true;
        ended.code = 0;
    }
    Report(socketFd, ended);
}

// In the forked host: its own descriptors in place, the template's others
// closed, and bound to the template's life as the template is to the
// console's.
bool BecomeHost(pid_t templatePid, int socketFd, int countersFd, std::vector<int>& received,
                std::vector<Child>& children)
{
    // The template's watch on its other hosts is none of this one's (and
    // one of them may sit at a number this host's descriptors go to).
    for (const Child& child : children)
        ::close(child.pidfd);
    children.clear();
    // Out of the way of the numbers they go to first (one may have come
    // in as the other's number); dup2 onto the template's socket then
    // closes the template's end here.
    for (int& fd : received) {
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, std::max(socketFd, countersFd) + 1);
        if (moved < 0)
            return false;
        ::close(fd);
        fd = moved;
    }
    if (::dup2(received[0], socketFd) < 0 || ::dup2(received[1], countersFd) < 0)
        return false;
    CloseAll(received);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A template that died before the line above would never send it.
    return ::getppid() == templatePid;
}

} // namespace

int ThreadsRunning()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    return 0;
}

TemplateOutcome ServeAsTemplate(int socketFd, int countersFd)
{
    const pid_t self = ::getpid();
    std::vector<Child> children;
    Report(socketFd, TemplateReady{});
    for (;;) {
        std::vector<pollfd> watch{pollfd{socketFd, POLLIN, 0}};
        for (const Child& child : children)
            watch.push_back(pollfd{child.pidfd, POLLIN, 0});
        if (::poll(watch.data(), watch.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return TemplateOutcome{false, 2};
        }
        // Hosts that ended, first: their pids are free again once collected.
        for (size_t i = children.size(); i-- > 0;) {
            if (watch[i + 1].revents == 0)
                continue;
            ReportEnded(socketFd, children[i]);
            ::close(children[i].pidfd);
            children.erase(children.begin() + static_cast<long>(i));
        }
        if (watch[0].revents == 0)
            continue;
        Received request = ReceiveWithDescriptors(socketFd, kMaxMessageBytes + 1, 0);
        if (request.size == 0 || (request.size < 0 && errno != EAGAIN))
            return TemplateOutcome{false, 0};
        if (request.size < 0)
            continue;
        const bool wellFormed = !request.truncated && request.fds.size() == 2 &&
                                DecodeTemplateRequest(request.bytes.data(), request.bytes.size());
        if (!wellFormed) {
            // A console that sends garbage is no console of ours.
            CloseAll(request.fds);
            return TemplateOutcome{false, 2};
        }
        const int threads = ThreadsRunning();
        if (threads != 1) {
            Report(socketFd,
                   ForkRefused{"the template runs " + std::to_string(threads) + " threads"});
            CloseAll(request.fds);
            continue;
        }
        // What is buffered goes out once, from here, not again from the host.
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (!BecomeHost(self, socketFd, countersFd, request.fds, children))
                ::_exit(2);
            return TemplateOutcome{true, 0};
        }
        CloseAll(request.fds);
        if (pid < 0) {
            Report(socketFd, ForkRefused{std::string("fork: ") + std::strerror(errno)});
            continue;
        }
        const int pidfd = PidfdOpen(pid);
        if (pidfd < 0) {
            // A host the template cannot watch is a host nobody reaps.
            const std::string why = std::string("pidfd: ") + std::strerror(errno);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            Report(socketFd, ForkRefused{why});
            continue;
        }
        children.push_back(Child{pid, pidfd});
        Report(socketFd, HostForked{pid}, {pidfd});
    }
}

} // namespace host
