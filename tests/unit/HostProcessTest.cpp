// The console's handle on a host process: it starts, it is asked to end and
// killed when it does not within its grace, it is reaped without a wait,
// and a handle that goes first takes its process with it.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "playback/host/HostPool.h"
#include "playback/host/HostProcess.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using host::HostExit;
using host::HostProcess;

std::optional<HostExit> ReapWithin(HostProcess& process, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto exit = process.Reap())
            return exit;
        pollfd watch{process.ExitFd(), POLLIN, 0};
        ::poll(&watch, 1, 20);
    }
    return std::nullopt;
}

bool Alive(pid_t pid)
{
    return ::kill(pid, 0) == 0;
}

TEST(HostProcess, AHostThatDoesNotEndIsKilledAfterItsGrace)
{
    std::string why;
    // sleep takes the console's process id as its seconds: far longer than
    // the test, and it never reads the socket.
    auto process = HostProcess::Spawn("/bin/sleep", {}, why);
    ASSERT_TRUE(process) << why;
    ASSERT_GE(process->ExitFd(), 0) << "this kernel offers pidfds";
    EXPECT_FALSE(process->Reap());
    const auto asked = std::chrono::steady_clock::now();
    process->End(300ms);
    const std::optional<HostExit> exit = ReapWithin(*process, 5s);
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->signalled);
    EXPECT_EQ(exit->code, SIGKILL);
    EXPECT_EQ(host::DescribeExit(*exit), "killed by SIGKILL");
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 300ms) << "not before its grace";
    EXPECT_FALSE(Alive(process->Pid()));
}

TEST(HostProcess, AnEndedHostIsReapedWithItsStatus)
{
    std::string why;
    auto process = HostProcess::Spawn("/bin/false", {}, why);
    ASSERT_TRUE(process) << why;
    const std::optional<HostExit> exit = ReapWithin(*process, 5s);
    ASSERT_TRUE(exit);
    EXPECT_FALSE(exit->signalled);
    EXPECT_EQ(exit->code, 1);
    EXPECT_EQ(host::DescribeExit(*exit), "exited with 1");
    EXPECT_TRUE(process->Receive().empty());
    EXPECT_FALSE(process->Send(host::Repaint{})) << "nobody reads any more";
}

TEST(HostProcess, AHandleThatGoesTakesItsHostAlong)
{
    std::string why;
    auto process = HostProcess::Spawn("/bin/sleep", {}, why);
    ASSERT_TRUE(process) << why;
    const pid_t pid = process->Pid();
    process.reset();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (host::UnreapedHosts() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(host::UnreapedHosts(), 0u);
    EXPECT_FALSE(Alive(pid));
}

TEST(HostProcess, AProgramThatIsNotThereSaysWhy)
{
    std::string why;
    EXPECT_FALSE(HostProcess::Spawn("/nonexistent/pxw-stream-host", {}, why));
    EXPECT_NE(why.find("No such file"), std::string::npos) << why;
}

} // namespace

namespace {

TEST(HostPool, HostsGetTheConsolesEnvironmentWithWhatAHostNeedsAndNothingSecret)
{
    const char* console[] = {"HOME=/home/op",           "DISPLAY=:0",
                             "GST_REGISTRY_UPDATE=yes", "GSETTINGS_BACKEND=dconf",
                             "GST_DEBUG=pxw:5",         nullptr};
    const std::vector<std::string> environment = host::StreamHostEnvironment(console);
    EXPECT_EQ(environment,
              (std::vector<std::string>{"HOME=/home/op", "DISPLAY=:0", "GST_DEBUG=pxw:5",
                                        "GST_REGISTRY_UPDATE=no", "GST_REGISTRY_FORK=no",
                                        "GSETTINGS_BACKEND=memory"}));
}

TEST(HostPool, ASpareIsKeptWarmAndADeadSpareIsNotHandedOut)
{
    host::SetStreamHostProgram("/bin/sleep");
    {
        host::HostPool pool(1);
        pool.Refill();
        std::string why;
        std::unique_ptr<HostProcess> first = pool.Take(why);
        ASSERT_TRUE(first) << why;
        std::unique_ptr<HostProcess> second = pool.Take(why);
        ASSERT_TRUE(second) << why;
        EXPECT_NE(first->Pid(), second->Pid());
    }
    host::SetStreamHostProgram("/bin/false");
    {
        host::HostPool pool(1);
        pool.Refill();
        std::this_thread::sleep_for(200ms); // the spare has ended by now
        host::SetStreamHostProgram("/bin/sleep");
        std::string why;
        std::unique_ptr<HostProcess> taken = pool.Take(why);
        ASSERT_TRUE(taken) << why;
        EXPECT_FALSE(taken->Reap()) << "a live host, not the dead spare";
    }
    host::SetStreamHostProgram("");
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (host::UnreapedHosts() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(host::UnreapedHosts(), 0u) << "the pool's hosts end with it";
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

// A host program whose template says it is ready and then refuses every
// fork (as one that runs a second thread does); as a host, it waits.
constexpr const char* kRefusingTemplate = R"(#!/usr/bin/env python3
import os, socket, struct, sys, time
if sys.argv[2:] == ['template']:
    console = socket.socket(fileno=3)
    console.send(struct.pack('<I', 200))
    while True:
        data, fds, _, _ = socket.recv_fds(console, 1024, 4)
        if not data:
            sys.exit(0)
        for fd in fds:
            os.close(fd)
        why = b'the template runs 2 threads'
        console.send(struct.pack('<II', 202, len(why)) + why)
time.sleep(600)
)";

TEST(HostPool, ATemplateThatRefusesIsLetGoAndHostsStartByThemselves)
{
    pxwtest::TempDir dir;
    const std::string program = dir.file("refusing-host");
    std::ofstream(program) << kRefusingTemplate;
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    host::SetStreamHostProgram(program);
    {
        host::HostPool pool(0);
        pool.Refill();
        ASSERT_NE(pool.TemplateProcessId(), 0) << "a template is started";
        std::vector<std::unique_ptr<HostProcess>> hosts;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (pool.TemplateProcessId() != 0 && std::chrono::steady_clock::now() < deadline) {
            std::string why;
            hosts.push_back(pool.Take(why));
            ASSERT_TRUE(hosts.back()) << why;
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_EQ(pool.TemplateProcessId(), 0) << "the template that refused is let go";
        for (int i = 0; i < 3; ++i) {
            std::string why;
            hosts.push_back(pool.Take(why));
            ASSERT_TRUE(hosts.back()) << why;
            EXPECT_EQ(ParentOf(hosts.back()->Pid()), ::getpid()) << "started by itself";
        }
        EXPECT_EQ(pool.TemplateProcessId(), 0) << "and not started again at once";
    }
    host::SetStreamHostProgram("");
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (host::UnreapedHosts() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(host::UnreapedHosts(), 0u);
}

} // namespace
