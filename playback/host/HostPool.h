#pragma once

// Where the console's stream hosts come from: the host program beside the
// console's own, started with the console's environment (and what a host
// needs on top), and one spare kept warm, so a tile's first picture does not
// wait for a process to start and load GStreamer. Once the host template
// (HostTemplate.h) is ready, hosts are forked from it; until then, and
// whenever it cannot, each is started by itself.
//
// Thread contract: the user-interface thread only.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "playback/host/HostProcess.h"
#include "playback/host/HostTemplate.h"

namespace host {

// pxw-stream-host beside the running program, unless set otherwise.
std::string StreamHostProgram();
// For programs that do not sit beside the host (tests, benchmarks).
void SetStreamHostProgram(std::string path);

// The console's environment, with GStreamer told to read its plugin
// registry (the console has brought it up to date) and GLib to keep its
// settings in memory (a host may write no file). Credentials never travel
// here: they go in the start record only.
std::vector<std::string> StreamHostEnvironment(const char* const* environment);

class HostPool {
  public:
    // `spares`: hosts kept started and waiting; 0 starts each when needed.
    explicit HostPool(size_t spares = 1) : m_spares(spares) {}
    ~HostPool();

    // A started host that has not been spoken to yet, or null (`why` says
    // why). Starts the next spare.
    std::unique_ptr<HostProcess> Take(std::string& why);
    // Starts spares up to the pool's size.
    void Refill();
    // Ends the spares and lets the template go (at the console's close).
    void Drain();
    // The template's process id; 0 while there is none.
    int TemplateProcessId() const;

  private:
    std::unique_ptr<HostProcess> Start(std::string& why);
    // Starts the template when there is none, and replaces one that has
    // gone or whose host crashed.
    void KeepTemplate();
    // Lets the template and the spares it forked go; the next is started
    // `againAfter` from now at the earliest.
    void RetireTemplate(std::chrono::steady_clock::duration againAfter);

    size_t m_spares;
    std::vector<std::unique_ptr<HostProcess>> m_ready;
    std::unique_ptr<HostTemplate> m_template;
    // No template is started before this.
    std::chrono::steady_clock::time_point m_templateAgainAt{};
};

// The console's one pool.
HostPool& ProgramHostPool();

} // namespace host
