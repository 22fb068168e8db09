#include "playback/host/HostTemplate.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>

#include "playback/host/DescriptorPassing.h"
#include "playback/host/HostWire.h"
#include "playback/host/TemplateMessages.h"

namespace host {

namespace {

constexpr std::chrono::milliseconds kReapWait{20};

void KillByPidfd(int pidfd)
{
#ifdef SYS_pidfd_send_signal
    ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
#endif
}

} // namespace

// The template's process and what it said: whether it is ready, and the
// ends of the hosts it forked, kept until each host's handle asks. Shared
// by the template's handle and every host it forked.
class TemplateLine : public HostReaper {
  public:
    explicit TemplateLine(std::unique_ptr<HostProcess> process) : m_process(std::move(process)) {}
    // The template goes with the last of its handle and its hosts. Killed,
    // an idle template has ended within a few milliseconds: collected here,
    // it leaves no zombie behind (one that takes longer is collected at the
    // next chance, as any host whose handle went).
    ~TemplateLine() override
    {
        m_process->Kill();
        pollfd watch{m_process->ExitFd(), POLLIN, 0};
        if (watch.fd >= 0)
            ::poll(&watch, 1, static_cast<int>(kReapWait.count()));
        m_process->Reap();
    }

    bool Ready()
    {
        Drain();
        return m_ready && !Gone();
    }
    bool Gone() { return m_hungup || m_process->Hungup() || m_process->Reap().has_value(); }
    bool HostCrashed()
    {
        Drain();
        return m_crashed;
    }
    int ProcessId() const { return m_process->ProcessId(); }

    std::optional<HostExit> ExitOf(pid_t pid, bool gone) override
    {
        Drain();
        const auto found = m_exits.find(pid);
        if (found != m_exits.end()) {
            const HostExit exit = found->second;
            m_exits.erase(found);
            return exit;
        }
        // Its template went first and took it along (the template's hosts
        // die with it); how it ended went with the template.
        if (gone && Gone()) {
            m_forked.erase(pid);
            return HostExit{true, SIGKILL};
        }
        return std::nullopt;
    }

    void Forget(pid_t pid) override
    {
        m_exits.erase(pid);
        if (m_forked.erase(pid) > 0)
            m_abandoned.insert(pid);
    }

    std::optional<HostLauncher::Launched> Launch(const std::shared_ptr<TemplateLine>& self,
                                                 int socketFd, int countersFd, std::string& why)
    {
        if (!Ready()) {
            why = "the host template is not ready";
            return std::nullopt;
        }
        if (!SendWithDescriptors(m_process->SocketFd(), Encode(TemplateRequest{ForkHost{}}),
                                 {socketFd, countersFd}, MSG_DONTWAIT)) {
            why = "the host template takes no request";
            return std::nullopt;
        }
        const auto deadline = std::chrono::steady_clock::now() + HostTemplate::kForkPatience;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || m_hungup)
                break;
            pollfd watch{m_process->SocketFd(), POLLIN, 0};
            if (::poll(&watch, 1, static_cast<int>(left.count()) + 1) <= 0)
                continue;
            Answer answer;
            ReadOne(&answer);
            if (answer.pid > 0)
                return HostLauncher::Launched{answer.pid, answer.pidfd, self};
            if (!answer.refused.empty()) {
                why = "the host template refused: " + answer.refused;
                return std::nullopt;
            }
        }
        // The answer may still come: the host it names is then killed.
        ++m_unanswered;
        why = m_hungup ? "the host template has gone" : "the host template did not answer";
        return std::nullopt;
    }

  private:
    // The answer to the request being waited for.
    struct Answer {
        pid_t pid = 0;
        int pidfd = -1;
        std::string refused;
    };

    // Everything the template has said so far, without waiting.
    void Drain()
    {
        while (!m_hungup && ReadOne(nullptr)) {
        }
    }

    // Reads one report; false when none was there. An answer to a fork
    // goes to `answer`, or, when nobody waits for it, its host is killed.
    bool ReadOne(Answer* answer)
    {
        if (m_process->SocketFd() < 0) {
            m_hungup = true;
            return false;
        }
        Received got =
            ReceiveWithDescriptors(m_process->SocketFd(), kMaxMessageBytes + 1, MSG_DONTWAIT);
        if (got.size == 0 || (got.size < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            m_hungup = true;
        if (got.size <= 0)
            return false;
        const std::optional<TemplateReport> report =
            got.truncated ? std::nullopt : DecodeTemplateReport(got.bytes.data(), got.bytes.size());
        if (const auto* forked = report ? std::get_if<HostForked>(&*report) : nullptr;
            forked && got.fds.size() == 1) {
            if (m_unanswered == 0 && answer) {
                m_forked.insert(forked->pid);
                answer->pid = forked->pid;
                answer->pidfd = got.fds[0];
                got.fds.clear();
            } else {
                if (m_unanswered > 0)
                    --m_unanswered;
                KillByPidfd(got.fds[0]);
                m_abandoned.insert(forked->pid);
            }
        } else if (const auto* refused = report ? std::get_if<ForkRefused>(&*report) : nullptr) {
            if (m_unanswered > 0)
                --m_unanswered;
            else if (answer)
                answer->refused = refused->why;
        } else if (const auto* ended = report ? std::get_if<HostEnded>(&*report) : nullptr) {
            if (m_abandoned.erase(ended->pid) == 0 && m_forked.erase(ended->pid) > 0) {
                m_exits[ended->pid] = HostExit{ended->signalled, ended->code};
                if (ended->signalled && ended->code != SIGKILL)
                    m_crashed = true;
            }
        } else if (report && std::holds_alternative<TemplateReady>(*report)) {
            m_ready = true;
        }
        CloseAll(got.fds);
        return true;
    }

    std::unique_ptr<HostProcess> m_process;
    bool m_ready = false;
    bool m_hungup = false;
    bool m_crashed = false;
    // Fork requests whose answer did not come in time.
    int m_unanswered = 0;
    // Hosts forked and handed out, not yet reported ended.
    std::set<pid_t> m_forked;
    // Hosts nobody asks about: forked for requests nobody waited for any
    // more, or whose handles went (both killed); their ends are dropped.
    std::set<pid_t> m_abandoned;
    // Hosts reported ended whose handles have not asked yet.
    std::map<pid_t, HostExit> m_exits;
};

std::unique_ptr<HostTemplate> HostTemplate::Start(const std::string& program,
                                                  const std::vector<std::string>& environment,
                                                  std::string& why)
{
    std::unique_ptr<HostProcess> process =
        HostProcess::Spawn(program, environment, why, {"template"});
    if (!process)
        return nullptr;
    return std::unique_ptr<HostTemplate>(
        new HostTemplate(std::make_shared<TemplateLine>(std::move(process))));
}

HostTemplate::HostTemplate(std::shared_ptr<TemplateLine> line) : m_line(std::move(line))
{
}

HostTemplate::~HostTemplate() = default;

bool HostTemplate::Ready()
{
    return m_line->Ready();
}

bool HostTemplate::Gone()
{
    return m_line->Gone();
}

bool HostTemplate::HostCrashed()
{
    return m_line->HostCrashed();
}

int HostTemplate::ProcessId() const
{
    return m_line->ProcessId();
}

std::optional<HostLauncher::Launched> HostTemplate::Launch(int socketFd, int countersFd,
                                                           std::string& why)
{
    return m_line->Launch(m_line, socketFd, countersFd, why);
}

} // namespace host
