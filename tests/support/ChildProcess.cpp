#include "support/ChildProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace pxwtest {

Peer::Peer(const std::vector<std::string>& argv, bool captureOutput)
{
    int pipeFds[2] = {-1, -1};
    if (captureOutput && pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
        // Only async-signal-safe calls between fork and exec. The peer dies
        // with the test, even when the test crashes, in a group of its own
        // so Kill reaches whatever it starts.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setpgid(0, 0);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        if (pipeFds[1] >= 0)
            dup2(pipeFds[1], STDOUT_FILENO);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (pipeFds[1] >= 0)
        close(pipeFds[1]);
    m_output = pipeFds[0];
    if (m_pid < 0)
        throw std::runtime_error("cannot start " + argv[0]);
}

Peer::~Peer()
{
    Kill();
    if (m_output >= 0)
        close(m_output);
}

void Peer::Kill()
{
    if (m_pid <= 0)
        return;
    kill(-m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

std::string Peer::ReadLine(std::chrono::milliseconds timeout)
{
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (m_output >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{m_output, POLLIN, 0};
        if (left.count() <= 0 || poll(&fd, 1, int(left.count())) <= 0)
            return "";
        char c;
        if (read(m_output, &c, 1) != 1)
            return "";
        if (c == '\n')
            return line;
        line += c;
    }
    return "";
}

namespace {

int BoundPort(int type)
{
    int fd = socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot find a free port");
    close(fd);
    return ntohs(address.sin_port);
}

} // namespace

int FreeTcpPort()
{
    return BoundPort(SOCK_STREAM);
}

int FreeUdpPort()
{
    return BoundPort(SOCK_DGRAM);
}

bool WaitForTcpListener(int port, std::chrono::milliseconds timeout)
{
    // Read from the kernel's table rather than connecting: a one-client
    // server would take the probe for its client.
    char wanted[16];
    std::snprintf(wanted, sizeof(wanted), ":%04X", port);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        std::ifstream table("/proc/net/tcp");
        std::string line;
        std::getline(table, line);
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (state == "0A" && local.size() > 5 &&
                local.compare(local.size() - 5, 5, wanted) == 0)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

} // namespace pxwtest
