#pragma once

// Helpers for tests and benchmarks that run peers (servers, senders) as
// child processes on 127.0.0.1.

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pxwtest {

// A child process, killed and reaped when this goes away.
class Peer {
  public:
    // `captureOutput` keeps the child's standard output for ReadLine.
    Peer(const std::vector<std::string>& argv, bool captureOutput = false);
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    bool Running() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // One line of the child's output, or "" after `timeout`.
    std::string ReadLine(std::chrono::milliseconds timeout);
    void Kill();

  private:
    pid_t m_pid = -1;
    int m_output = -1;
};

// A port on 127.0.0.1 that was free a moment ago (nothing listens on it).
int FreeTcpPort();
int FreeUdpPort();
// Waits until something accepts TCP connections on the port.
bool WaitForTcpListener(int port, std::chrono::milliseconds timeout);

} // namespace pxwtest
