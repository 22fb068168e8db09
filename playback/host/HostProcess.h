#pragma once

// The console's handle on one stream host: the process, the socket pair it
// speaks over and the counters page it writes. Everything here returns at
// once: messages are sent and read without blocking, the end is asked for,
// enforced by SIGKILL once the grace has passed, and the process is reaped
// when the kernel says it has gone (its pidfd turns readable), never by a
// wait. A host the console started itself is its child; one forked by the
// host template is the template's, which says how it ended.
//
// Thread contract: one thread (the console's user-interface thread) uses an
// instance; different instances are independent.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/FileDescriptor.h"
#include "playback/host/HostConnection.h"

namespace host {

// Hosts whose handles went before they were seen to end: killed, and
// collected without waiting whenever a host starts or this is asked.
size_t UnreapedHosts();

// What collects a host the console did not start itself (one the host
// template forked): the host's exit comes from there.
class HostReaper {
  public:
    virtual ~HostReaper() = default;
    // How host `pid` ended, once known; `gone`: its pidfd says it has ended.
    virtual std::optional<HostExit> ExitOf(pid_t pid, bool gone) = 0;
    // Nobody will ask how host `pid` ended (its handle went).
    virtual void Forget(pid_t pid) = 0;
};

// What makes a host process, given its ends of the socket pair and the
// counters page.
class HostLauncher {
  public:
    struct Launched {
        pid_t pid = 0;
        // The process's pidfd, now the caller's; -1 to have one opened.
        int pidfd = -1;
        // Null when the process is the console's own child.
        std::shared_ptr<HostReaper> reaper;
    };
    virtual ~HostLauncher() = default;
    // Starts a host whose descriptors 3 and 4 are `socketFd` and
    // `countersFd` (the caller closes its copies afterwards). Nothing when
    // it could not; `why` says why.
    virtual std::optional<Launched> Launch(int socketFd, int countersFd, std::string& why) = 0;
};

class HostProcess : public HostConnection {
  public:
    // Starts `program` with the socket as descriptor 3 and the counters page
    // as descriptor 4, the console's process id and then `arguments` as its
    // arguments, and the environment `environment` ("NAME=value" each).
    // Null when the program cannot be started; `why` says why.
    static std::unique_ptr<HostProcess> Spawn(const std::string& program,
                                              const std::vector<std::string>& environment,
                                              std::string& why,
                                              const std::vector<std::string>& arguments = {});
    // A host made by `launcher`, with a socket pair and counters page of
    // its own; null (and `why`) when it could not be made.
    static std::unique_ptr<HostProcess> Launch(HostLauncher& launcher, std::string& why);
    ~HostProcess() override;
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    int ProcessId() const override { return m_pid; }
    // The socket's end, to watch for readability from the event loop.
    int SocketFd() const override { return m_socket.get(); }
    // Turns readable once the process has ended (-1 when the kernel has no
    // pidfd: poll Reap then).
    int ExitFd() const override { return m_pidfd.get(); }
    const HostCounters& Counters() const override { return *m_counters; }

    // False when the message could not be sent now (the host does not read
    // or has gone); a message is never half sent.
    bool Send(const ConsoleMessage& message) override;
    // Every whole message that has come; malformed ones are dropped and
    // counted. Empty when none is there.
    std::vector<HostMessage> Receive() override;
    uint64_t MalformedMessages() const { return m_malformed; }
    // True once the host closed its end (it ended or is ending).
    bool Hungup() const override { return m_hungup; }

    // Asks the host to end (closing the socket when it does not read), and
    // kills it when it has not ended by `grace` from now. Call Reap from the
    // event loop until it says the host is gone.
    void End(std::chrono::milliseconds grace, bool disconnect = false) override;
    // Kills the host at once.
    void Kill() override;
    // Null for a host that is the console's own child.
    const std::shared_ptr<HostReaper>& Reaper() const { return m_reaper; }
    // Collects the exit status once the process has ended, without waiting;
    // sends SIGKILL when the grace given to End has passed. Returns the exit
    // once the process is gone (and from then on).
    std::optional<HostExit> Reap() override;

  private:
    HostProcess(pid_t pid, int socket, int pidfd, int countersFd, HostCounters* counters,
                std::shared_ptr<HostReaper> reaper);
    bool Signal(int signal) const;

    pid_t m_pid;
    FileDescriptor m_socket;
    FileDescriptor m_pidfd;
    FileDescriptor m_countersFd;
    HostCounters* m_counters;
    std::shared_ptr<HostReaper> m_reaper;
    uint64_t m_malformed = 0;
    bool m_hungup = false;
    std::optional<std::chrono::steady_clock::time_point> m_killAt;
    bool m_killed = false;
    std::optional<HostExit> m_exit;
};

} // namespace host
