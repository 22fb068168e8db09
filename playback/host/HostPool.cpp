#include "playback/host/HostPool.h"

#include <unistd.h>

#include <climits>
#include <cstring>

extern char** environ;

namespace host {

namespace {

std::string& ProgramOverride()
{
    static std::string path;
    return path;
}

std::string OwnFolder()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    const std::string self(path, static_cast<size_t>(length));
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? "." : self.substr(0, slash);
}

bool Named(const std::string& entry, const char* name)
{
    const size_t length = std::strlen(name);
    return entry.compare(0, length, name) == 0 && entry.size() > length && entry[length] == '=';
}

} // namespace

std::string StreamHostProgram()
{
    return ProgramOverride().empty() ? OwnFolder() + "/pxw-stream-host" : ProgramOverride();
}

void SetStreamHostProgram(std::string path)
{
    ProgramOverride() = std::move(path);
}

std::vector<std::string> StreamHostEnvironment(const char* const* environment)
{
    static const char* const kSetHere[] = {"GST_REGISTRY_UPDATE", "GST_REGISTRY_FORK",
                                           "GSETTINGS_BACKEND"};
    std::vector<std::string> result;
    for (const char* const* entry = environment; entry && *entry; ++entry) {
        const std::string text(*entry);
        bool replaced = false;
        for (const char* name : kSetHere)
            replaced = replaced || Named(text, name);
        if (!replaced)
            result.push_back(text);
    }
    result.push_back("GST_REGISTRY_UPDATE=no");
    result.push_back("GST_REGISTRY_FORK=no");
    result.push_back("GSETTINGS_BACKEND=memory");
    return result;
}

HostPool::~HostPool()
{
    Drain();
}

namespace {

// A template that could not start or ended by itself is tried again after
// this: a host program that cannot serve as one costs a start now and then,
// not one per host.
constexpr std::chrono::seconds kTemplateAgainAfter{5};
// One that refused a fork or did not answer in time, after this (it would
// most likely do so again).
constexpr std::chrono::seconds kRefusingTemplateAgainAfter{60};

} // namespace

void HostPool::RetireTemplate(std::chrono::steady_clock::duration againAfter)
{
    // Its spares share its addresses too: they go with it.
    for (auto it = m_ready.begin(); it != m_ready.end();)
        it = (*it)->Reaper() ? m_ready.erase(it) : it + 1;
    m_template.reset();
    m_templateAgainAt = std::chrono::steady_clock::now() + againAfter;
}

void HostPool::KeepTemplate()
{
    if (m_template && m_template->Gone())
        RetireTemplate(kTemplateAgainAfter);
    else if (m_template && m_template->HostCrashed())
        RetireTemplate(std::chrono::seconds(0));
    if (m_template || std::chrono::steady_clock::now() < m_templateAgainAt)
        return;
    std::string why;
    m_template = HostTemplate::Start(StreamHostProgram(), StreamHostEnvironment(environ), why);
    if (!m_template)
        m_templateAgainAt = std::chrono::steady_clock::now() + kTemplateAgainAfter;
}

std::unique_ptr<HostProcess> HostPool::Start(std::string& why)
{
    KeepTemplate();
    if (m_template && m_template->Ready()) {
        if (std::unique_ptr<HostProcess> forked = HostProcess::Launch(*m_template, why))
            return forked;
        RetireTemplate(kRefusingTemplateAgainAfter);
    }
    return HostProcess::Spawn(StreamHostProgram(), StreamHostEnvironment(environ), why);
}

int HostPool::TemplateProcessId() const
{
    return m_template ? m_template->ProcessId() : 0;
}

std::unique_ptr<HostProcess> HostPool::Take(std::string& why)
{
    KeepTemplate();
    std::unique_ptr<HostProcess> host;
    // A spare that died while it waited (killed from outside) is no use.
    while (!m_ready.empty() && !host) {
        host = std::move(m_ready.front());
        m_ready.erase(m_ready.begin());
        if (host->Reap())
            host.reset();
    }
    if (!host)
        host = Start(why);
    Refill();
    return host;
}

void HostPool::Refill()
{
    KeepTemplate();
    std::string why;
    while (m_ready.size() < m_spares) {
        std::unique_ptr<HostProcess> spare = Start(why);
        if (!spare)
            return;
        m_ready.push_back(std::move(spare));
    }
}

HostPool& ProgramHostPool()
{
    static HostPool pool(1);
    return pool;
}

void HostPool::Drain()
{
    // A handle that goes kills its host and has it reaped without a wait.
    m_ready.clear();
    m_template.reset();
}

} // namespace host
