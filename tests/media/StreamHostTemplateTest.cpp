// The console's hosts as its pool hands them out, from the real host
// program: once the pool's host template is ready, every host is forked from
// it, so all of them run the decoder's library at one address and share the
// template's pages instead of each loading and setting up its own; each
// still plays behind a sandbox of its own and ends as a host started by
// itself does. A host that crashes puts its template out of service (the
// next hosts come from a new one, at other addresses), and hosts die with
// their template.

#include "MediaTestSupport.h"
#include "playback/host/HostPool.h"
#include "playback/host/HostProcess.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using mediatest::XTestWindow;

namespace {

constexpr int kWidth = 160, kHeight = 120;

bool WaitUntil(std::chrono::milliseconds limit, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Where process `pid` maps the library whose file name holds `name` (its
// first mapping's start), empty while it does not.
std::string LibraryAddress(pid_t pid, const std::string& name)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(name) != std::string::npos)
            return line.substr(0, line.find('-'));
    return "";
}

long ParentOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string state;
    long parent = -1;
    fields >> state >> parent;
    return parent;
}

// The memory a process has written that no other process shares, in kB.
long PrivateDirtyKb(pid_t pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);)
        if (line.rfind("Private_Dirty:", 0) == 0)
            return std::atol(line.c_str() + 14);
    return -1;
}

const char* const kDecoderLibrary = "libavcodec.so";

struct WarmHost {
    std::unique_ptr<host::HostProcess> process;
    std::string decoderAt;
};

// The next host of the pool, once it has loaded the decoder.
WarmHost TakeWarm(host::HostPool& pool)
{
    std::string why;
    WarmHost host{pool.Take(why), ""};
    EXPECT_TRUE(host.process) << why;
    if (host.process)
        WaitUntil(20s, [&] {
            host.decoderAt = LibraryAddress(host.process->Pid(), kDecoderLibrary);
            return !host.decoderAt.empty();
        });
    return host;
}

// Two hosts in a row from the pool that run the decoder at one address:
// the first hosts may come before the template is ready.
std::pair<WarmHost, WarmHost> TwoFromOneTemplate(host::HostPool& pool)
{
    WarmHost last = TakeWarm(pool);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        WarmHost next = TakeWarm(pool);
        if (!next.decoderAt.empty() && next.decoderAt == last.decoderAt)
            return {std::move(last), std::move(next)};
        last = std::move(next);
        std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "no two hosts in a row ran the decoder at one address";
    return {};
}

host::StartStream ClipRecord(unsigned long window)
{
    host::StartStream start;
    start.sourceIndex = 2;
    start.source.used = 1;
    start.source.type = SourceTypeLocalFile;
    start.source.address = mediatest::GetClips().redVideo;
    start.window = window;
    start.outerWidth = kWidth;
    start.outerHeight = kHeight;
    start.mode = 1;
    start.loopClip = true;
    return start;
}

// The host's messages until its worker ended; the sandbox it said it is
// behind goes to `sandbox`.
bool PlaysBehindItsSandbox(host::HostProcess& process, std::string& sandbox)
{
    bool runs = false, ended = false;
    WaitUntil(20s, [&] {
        for (const host::HostMessage& message : process.Receive()) {
            if (const auto* walls = std::get_if<host::Sandboxed>(&message))
                sandbox = walls->summary;
            if (const auto* done = std::get_if<host::WorkerEnded>(&message)) {
                runs = done->graphRuns;
                ended = true;
            }
        }
        return ended || process.Hungup();
    });
    return runs && WaitUntil(10s, [&] { return process.Counters().frames.load() >= 5; });
}

std::optional<host::HostExit> ReapWithin(host::HostProcess& process,
                                         std::chrono::milliseconds limit)
{
    std::optional<host::HostExit> exit;
    WaitUntil(limit, [&] { return (exit = process.Reap()).has_value(); });
    return exit;
}

class StreamHostTemplate : public ::testing::Test {
  protected:
    void SetUp() override { host::SetStreamHostProgram(PXW_STREAM_HOST); }
    void TearDown() override
    {
        host::SetStreamHostProgram("");
        ::unsetenv("PXW_HOST_TEST_HOOKS");
    }
};

TEST_F(StreamHostTemplate, HostsShareTheTemplatesLibrariesAndEachPlaysBehindItsOwnSandbox)
{
    host::HostPool pool(1);
    pool.Refill();
    auto [one, two] = TwoFromOneTemplate(pool);
    ASSERT_TRUE(one.process && two.process);
    WarmHost three = TakeWarm(pool);
    ASSERT_TRUE(three.process);
    EXPECT_EQ(three.decoderAt, one.decoderAt) << "every host from then on";
    EXPECT_EQ(ParentOf(three.process->Pid()), ParentOf(one.process->Pid()));
    EXPECT_NE(ParentOf(three.process->Pid()), ::getpid()) << "forked by the template";

    // What a host wrote of its own is what it does not share; a host that
    // starts by itself writes its whole set-up (the libraries' relocations,
    // the plugin registry) for itself.
    std::string why;
    std::unique_ptr<host::HostProcess> alone =
        host::HostProcess::Spawn(PXW_STREAM_HOST, host::StreamHostEnvironment(environ), why);
    ASSERT_TRUE(alone) << why;
    ASSERT_TRUE(
        WaitUntil(20s, [&] { return !LibraryAddress(alone->Pid(), kDecoderLibrary).empty(); }));
    std::this_thread::sleep_for(1s); // the rest of its warm-up
    EXPECT_LT(PrivateDirtyKb(three.process->Pid()) * 2, PrivateDirtyKb(alone->Pid()))
        << "forked " << PrivateDirtyKb(three.process->Pid()) << " kB, alone "
        << PrivateDirtyKb(alone->Pid()) << " kB";

    for (WarmHost* host : {&one, &two}) {
        XTestWindow window{kWidth, kHeight};
        ASSERT_TRUE(host->process->Send(ClipRecord(window.Id())));
        std::string sandbox;
        EXPECT_TRUE(PlaysBehindItsSandbox(*host->process, sandbox)) << sandbox;
        EXPECT_NE(sandbox.find("seccomp"), std::string::npos) << sandbox;
        EXPECT_NE(sandbox.find("no new privileges"), std::string::npos) << sandbox;
        EXPECT_TRUE(window.WaitForColour(kWidth / 2, kHeight / 2, mediatest::kRed, 5s));
        host->process->End(2000ms);
        const std::optional<host::HostExit> exit = ReapWithin(*host->process, 5s);
        ASSERT_TRUE(exit);
        EXPECT_EQ(host::DescribeExit(*exit), "exited with 0");
    }
}

TEST_F(StreamHostTemplate, AHostThatCrashesTakesItsTemplateOutOfService)
{
    ::setenv("PXW_HOST_TEST_HOOKS", "1", 1);
    host::HostPool pool(1);
    pool.Refill();
    auto [crashing, sibling] = TwoFromOneTemplate(pool);
    ASSERT_TRUE(crashing.process && sibling.process);
    const long oldTemplate = ParentOf(crashing.process->Pid());
    XTestWindow window{kWidth, kHeight};
    ASSERT_TRUE(crashing.process->Send(ClipRecord(window.Id())));
    std::string sandbox;
    ASSERT_TRUE(PlaysBehindItsSandbox(*crashing.process, sandbox)) << sandbox;
    ASSERT_TRUE(crashing.process->Send(host::TestHook{"crash", ""}));
    const std::optional<host::HostExit> exit = ReapWithin(*crashing.process, 20s);
    ASSERT_TRUE(exit);
    EXPECT_EQ(host::DescribeExit(*exit), "killed by SIGSEGV") << "as the template saw it end";

    // Neither the spare it forked nor any later host shares the crashed
    // host's addresses.
    WarmHost next = TakeWarm(pool);
    ASSERT_TRUE(next.process);
    EXPECT_NE(ParentOf(next.process->Pid()), oldTemplate);
    auto [one, two] = TwoFromOneTemplate(pool);
    ASSERT_TRUE(one.process && two.process);
    EXPECT_NE(ParentOf(one.process->Pid()), oldTemplate);
    EXPECT_NE(one.decoderAt, crashing.decoderAt);
    EXPECT_FALSE(sibling.process->Reap()) << "the crashed host's sibling lives on";
}

TEST_F(StreamHostTemplate, HostsDieWithTheirTemplate)
{
    host::HostPool pool(1);
    pool.Refill();
    auto [one, two] = TwoFromOneTemplate(pool);
    ASSERT_TRUE(one.process && two.process);
    const long parent = ParentOf(one.process->Pid());
    ASSERT_NE(parent, ::getpid());
    ASSERT_EQ(::kill(static_cast<pid_t>(parent), SIGKILL), 0);
    for (WarmHost* host : {&one, &two}) {
        const std::optional<host::HostExit> exit = ReapWithin(*host->process, 5s);
        ASSERT_TRUE(exit) << "a host outlived its template";
        EXPECT_EQ(host::DescribeExit(*exit), "killed by SIGKILL");
    }
    std::string why;
    std::unique_ptr<host::HostProcess> after = pool.Take(why);
    ASSERT_TRUE(after) << why;
    EXPECT_NE(ParentOf(after->Pid()), parent) << "no host of a dead template is handed out";
}

} // namespace
