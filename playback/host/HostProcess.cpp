#include "playback/host/HostProcess.h"

#include "playback/host/HostWire.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace host {

namespace {

constexpr int kHostSocketFd = 3;
constexpr int kHostCountersFd = 4;

int PidfdOpen(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttributes {
    posix_spawnattr_t attributes;
    SpawnAttributes() { posix_spawnattr_init(&attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

std::string Why(const char* step)
{
    return std::string(step) + ": " + std::strerror(errno);
}

// Hosts killed by a handle that went before they were reaped: collected
// without waiting at the next chance, so no zombie is left and no wait
// blocks the console.
std::vector<pid_t>& Orphans()
{
    static std::vector<pid_t> orphans;
    return orphans;
}

void ReapOrphans()
{
    auto& orphans = Orphans();
    for (auto it = orphans.begin(); it != orphans.end();) {
        int status = 0;
        const pid_t done = ::waitpid(*it, &status, WNOHANG);
        if (done == *it || (done < 0 && errno == ECHILD))
            it = orphans.erase(it);
        else
            ++it;
    }
}

} // namespace

size_t UnreapedHosts()
{
    ReapOrphans();
    return Orphans().size();
}

std::string DescribeExit(const HostExit& exit)
{
    if (!exit.signalled)
        return "exited with " + std::to_string(exit.code);
    const char* name = sigabbrev_np(exit.code);
    return std::string("killed by ") +
           (name ? std::string("SIG") + name : std::to_string(exit.code));
}

namespace {

// Starts the program itself, as the console's own child.
class ProgramLauncher : public HostLauncher {
  public:
    ProgramLauncher(const std::string& program, const std::vector<std::string>& environment,
                    const std::vector<std::string>& arguments)
        : m_program(program), m_environment(environment), m_arguments(arguments)
    {
    }
    std::optional<Launched> Launch(int socketFd, int countersFd, std::string& why) override
    {
        // The descriptors land at fixed numbers in the host; dup2 clears
        // their close-on-exec there and nowhere else. Nothing else of the
        // console crosses: every other descriptor is close-on-exec or closed
        // by the host at its start.
        SpawnActions actions;
        posix_spawn_file_actions_adddup2(&actions.actions, socketFd, kHostSocketFd);
        posix_spawn_file_actions_adddup2(&actions.actions, countersFd, kHostCountersFd);
        SpawnAttributes attributes;
        // Signals the console blocks or ignores must not carry over.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes.attributes, &none);
        posix_spawnattr_setsigdefault(&attributes.attributes, &all);
        posix_spawnattr_setflags(&attributes.attributes,
                                 POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        const std::string consolePid = std::to_string(::getpid());
        std::vector<char*> argv{const_cast<char*>(m_program.c_str()),
                                const_cast<char*>(consolePid.c_str())};
        for (const std::string& argument : m_arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& entry : m_environment)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);

        pid_t pid = 0;
        const int spawned = ::posix_spawn(&pid, m_program.c_str(), &actions.actions,
                                          &attributes.attributes, argv.data(), envp.data());
        if (spawned != 0) {
            errno = spawned;
            why = Why(("start " + m_program).c_str());
            return std::nullopt;
        }
        return Launched{pid, -1, nullptr};
    }

  private:
    const std::string& m_program;
    const std::vector<std::string>& m_environment;
    const std::vector<std::string>& m_arguments;
};

} // namespace

std::unique_ptr<HostProcess> HostProcess::Spawn(const std::string& program,
                                                const std::vector<std::string>& environment,
                                                std::string& why,
                                                const std::vector<std::string>& arguments)
{
    ProgramLauncher launcher(program, environment, arguments);
    return Launch(launcher, why);
}

std::unique_ptr<HostProcess> HostProcess::Launch(HostLauncher& launcher, std::string& why)
{
    ReapOrphans();
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        why = Why("socket pair");
        return nullptr;
    }
    FileDescriptor console(pair[0]);
    FileDescriptor hostEnd(pair[1]);
    FileDescriptor counters(::memfd_create("pxw-host-counters", MFD_CLOEXEC));
    if (counters.get() < 0 || ::ftruncate(counters.get(), kCountersBytes) != 0) {
        why = Why("counters page");
        return nullptr;
    }
    void* page =
        ::mmap(nullptr, kCountersBytes, PROT_READ | PROT_WRITE, MAP_SHARED, counters.get(), 0);
    if (page == MAP_FAILED) {
        why = Why("counters mapping");
        return nullptr;
    }
    auto* block = new (page) HostCounters();
    std::optional<HostLauncher::Launched> launched =
        launcher.Launch(hostEnd.get(), counters.get(), why);
    if (!launched) {
        block->~HostCounters();
        ::munmap(page, kCountersBytes);
        return nullptr;
    }
    const int pidfd = launched->pidfd >= 0 ? launched->pidfd : PidfdOpen(launched->pid);
    ::fcntl(console.get(), F_SETFL, ::fcntl(console.get(), F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<HostProcess>(new HostProcess(launched->pid, console.Release(), pidfd,
                                                        counters.Release(), block,
                                                        std::move(launched->reaper)));
}

HostProcess::HostProcess(pid_t pid, int socket, int pidfd, int countersFd, HostCounters* counters,
                         std::shared_ptr<HostReaper> reaper)
    : m_pid(pid), m_socket(socket), m_pidfd(pidfd), m_countersFd(countersFd), m_counters(counters),
      m_reaper(std::move(reaper))
{
}

HostProcess::~HostProcess()
{
    // An owner that lets go of a host it did not see end ends it for good:
    // a host never outlives its handle. One the template forked is
    // collected there.
    if (!m_exit) {
        Signal(SIGKILL);
        if (m_reaper) {
            m_reaper->Forget(m_pid);
        } else {
            Orphans().push_back(m_pid);
            ReapOrphans();
        }
    }
    m_counters->~HostCounters();
    ::munmap(m_counters, kCountersBytes);
}

bool HostProcess::Send(const ConsoleMessage& message)
{
    if (m_socket.get() < 0)
        return false;
    const std::vector<uint8_t> bytes = Encode(message);
    if (bytes.empty())
        return false;
    ssize_t sent;
    do
        sent = ::send(m_socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(bytes.size());
}

std::vector<HostMessage> HostProcess::Receive()
{
    std::vector<HostMessage> messages;
    if (m_socket.get() < 0)
        return messages;
    // One byte more than any message may have: a longer one shows as
    // truncated and is dropped.
    std::vector<uint8_t> buffer(kMaxMessageBytes + 1);
    // A bounded number per call, so a host that floods cannot hold the
    // event loop.
    for (int i = 0; i < 64; ++i) {
        const ssize_t got = ::recv(m_socket.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        if (got == 0) {
            m_hungup = true;
            break;
        }
        if (auto message = DecodeHostMessage(buffer.data(), static_cast<size_t>(got)))
            messages.push_back(std::move(*message));
        else
            ++m_malformed;
    }
    return messages;
}

void HostProcess::End(std::chrono::milliseconds grace, bool disconnect)
{
    if (m_exit)
        return;
    if (!m_killAt)
        m_killAt = std::chrono::steady_clock::now() + grace;
    if (!Send(host::End{disconnect}))
        m_socket.Reset(-1);
}

bool HostProcess::Signal(int signal) const
{
    // Through the pidfd where there is one: it names this process and no
    // other, even once its id is free again (a host the template forked is
    // collected there, and its id may be taken by then).
#ifdef SYS_pidfd_send_signal
    if (m_pidfd.get() >= 0)
        return ::syscall(SYS_pidfd_send_signal, m_pidfd.get(), signal, nullptr, 0) == 0;
#endif
    return !m_reaper && ::kill(m_pid, signal) == 0;
}

void HostProcess::Kill()
{
    if (m_exit || m_killed)
        return;
    Signal(SIGKILL);
    m_killed = true;
}

std::optional<HostExit> HostProcess::Reap()
{
    if (m_exit)
        return m_exit;
    if (m_reaper) {
        pollfd watch{m_pidfd.get(), POLLIN, 0};
        const bool gone = m_pidfd.get() >= 0 && ::poll(&watch, 1, 0) > 0;
        if (std::optional<HostExit> exit = m_reaper->ExitOf(m_pid, gone)) {
            m_exit = exit;
            m_socket.Reset(-1);
            return m_exit;
        }
    } else {
        int status = 0;
        pid_t done;
        do
            done = ::waitpid(m_pid, &status, WNOHANG);
        while (done < 0 && errno == EINTR);
        if (done == m_pid) {
            HostExit exit;
            exit.signalled = WIFSIGNALED(status);
            exit.code = exit.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
            m_exit = exit;
            m_socket.Reset(-1);
            return m_exit;
        }
    }
    if (m_killAt && std::chrono::steady_clock::now() >= *m_killAt)
        Kill();
    return std::nullopt;
}

} // namespace host
