#pragma once

// The console's handle on the host template: a stream host that loads and
// sets up what every stream needs once, then forks the console's hosts (see
// ForkingTemplate.h). A host so made starts warm at once and shares the
// template's libraries and their addresses with every other host; it is
// the template's child, so the template reports how it ended, and it dies
// with the template, which dies with the console.
//
// Everything here returns at once but Launch, which waits for the fork's
// answer, a millisecond or so, never longer than its patience.
//
// Thread contract: the console's user-interface thread only.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "playback/host/HostProcess.h"

namespace host {

class TemplateLine;

class HostTemplate : public HostLauncher {
  public:
    // Longest a fork's answer is waited for.
    static constexpr std::chrono::milliseconds kForkPatience{500};

    // Starts `program` as the template (its argument "template" after the
    // console's process id); null when it cannot be started (`why`).
    static std::unique_ptr<HostTemplate> Start(const std::string& program,
                                               const std::vector<std::string>& environment,
                                               std::string& why);
    // The template lives on while a host it forked does (it reports their
    // ends), and is killed once the last of them has gone.
    ~HostTemplate() override;
    HostTemplate(const HostTemplate&) = delete;
    HostTemplate& operator=(const HostTemplate&) = delete;

    // True once the template has loaded everything and takes requests.
    bool Ready();
    // True once the template has ended.
    bool Gone();
    // True once a host it forked died of a fault of its own (a signal
    // other than the console's SIGKILL): hosts forked afterwards would share
    // the addresses that host had, which a stream that makes its host crash
    // could learn from one crash to the next. A new template has others.
    bool HostCrashed();
    int ProcessId() const;

    // Forks a host; nothing when the template is not ready, refuses, or
    // does not answer within kForkPatience (`why` says which).
    std::optional<Launched> Launch(int socketFd, int countersFd, std::string& why) override;

  private:
    explicit HostTemplate(std::shared_ptr<TemplateLine> line);

    std::shared_ptr<TemplateLine> m_line;
};

} // namespace host
