// The host template's side and its wire: the messages between the console
// and the template survive the trip or are refused whole, descriptors cross
// with their message, and a template (run here in a child of the test, as
// the console runs one) forks a host per request with that host's
// descriptors in place and nothing of the template's others, reports how
// each ended, refuses to fork while it runs a second thread, and ends when
// the console goes, taking its hosts along.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "playback/host/DescriptorPassing.h"
#include "playback/host/ForkingTemplate.h"
#include "playback/host/HostMessages.h"
#include "playback/host/HostWire.h"
#include "playback/host/TemplateMessages.h"

namespace {

using namespace host;
using namespace std::chrono_literals;

TEST(TemplateMessages, EachSurvivesTheTripAndAnythingElseIsRefused)
{
    const std::vector<uint8_t> request = Encode(TemplateRequest{ForkHost{}});
    EXPECT_TRUE(DecodeTemplateRequest(request.data(), request.size()));
    for (const TemplateReport& report :
         {TemplateReport(TemplateReady{}), TemplateReport(HostForked{4242}),
          TemplateReport(ForkRefused{"the template runs 2 threads"}),
          TemplateReport(HostEnded{7, true, SIGSEGV}), TemplateReport(HostEnded{8, false, 0})}) {
        const std::vector<uint8_t> bytes = Encode(report);
        const auto back = DecodeTemplateReport(bytes.data(), bytes.size());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->index(), report.index());
        EXPECT_EQ(Encode(*back), bytes);
    }

    const std::vector<uint8_t> ended = Encode(TemplateReport(HostEnded{9, true, 6}));
    for (size_t size = 0; size < ended.size(); ++size)
        EXPECT_FALSE(DecodeTemplateReport(ended.data(), size)) << size;
    std::vector<uint8_t> longer = request;
    longer.push_back(0);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } const refusedReports[] = {
        {"a stream host's message", Encode(HostMessage(PlayingColour{}))},
        {"a request", request},
        {"no process", Encode(TemplateReport(HostForked{0}))},
        {"a negative process", Encode(TemplateReport(HostEnded{-5, false, 0}))},
        {"unknown kind", WireWriter(299).Bytes()},
    };
    for (const Case& c : refusedReports)
        EXPECT_FALSE(DecodeTemplateReport(c.bytes.data(), c.bytes.size())) << c.what;
    const Case refusedRequests[] = {
        {"a stream host's start record", Encode(ConsoleMessage(StartStream{}))},
        {"a report", Encode(TemplateReport(TemplateReady{}))},
        {"a byte too many", longer},
        {"nothing", {}},
    };
    for (const Case& c : refusedRequests)
        EXPECT_FALSE(DecodeTemplateRequest(c.bytes.data(), c.bytes.size())) << c.what;
}

bool IsOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(DescriptorPassing, DescriptorsCrossWithTheirMessageAndACutMessageKeepsNone)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);

    ASSERT_TRUE(SendWithDescriptors(pair[0], {1, 2, 3}, {pipeFds[1]}, 0));
    Received got = ReceiveWithDescriptors(pair[1], 64, MSG_DONTWAIT);
    ASSERT_EQ(got.size, 3);
    EXPECT_EQ(got.bytes, (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_EQ(got.fds.size(), 1u);
    EXPECT_FALSE(got.truncated);
    EXPECT_EQ(::fcntl(got.fds[0], F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    ASSERT_EQ(::write(got.fds[0], "x", 1), 1) << "the descriptor that came is the pipe's";
    char c = 0;
    ASSERT_EQ(::read(pipeFds[0], &c, 1), 1);
    EXPECT_EQ(c, 'x');
    CloseAll(got.fds);

    // Longer than the reader takes: cut, and the descriptors that came
    // with it are closed rather than handed over.
    ASSERT_TRUE(SendWithDescriptors(pair[0], std::vector<uint8_t>(100, 7), {pipeFds[1]}, 0));
    const int before = ::dup(0);
    ::close(before); // the number a descriptor that came would take
    got = ReceiveWithDescriptors(pair[1], 10, MSG_DONTWAIT);
    EXPECT_TRUE(got.truncated);
    EXPECT_TRUE(got.fds.empty());
    EXPECT_FALSE(IsOpen(before));

    EXPECT_FALSE(
        SendWithDescriptors(pair[0], {1}, std::vector<int>(kMaxPassedDescriptors + 1, 0), 0))
        << "more than a message may carry";
    EXPECT_FALSE(SendWithDescriptors(pair[0], {}, {}, 0)) << "an empty message is none";
    got = ReceiveWithDescriptors(pair[1], 64, MSG_DONTWAIT);
    EXPECT_LT(got.size, 0) << "nothing was sent";

    ::close(pair[0]);
    got = ReceiveWithDescriptors(pair[1], 64, MSG_DONTWAIT);
    EXPECT_EQ(got.size, 0) << "the other end has gone";
    ::close(pair[1]);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

// Where a template run by the test keeps a host's descriptors (the stream
// host program uses 3 and 4; the test's own may sit there).
constexpr int kHostSocket = 60, kHostCounters = 61;

// What a host forked by the test's template does: reports its parent and
// what it holds, marks its counters page, then exits or dies as told.
[[noreturn]] void ServeAsTestHost()
{
    int pidfds = 0, sockets = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        pidfds += target.find("pidfd") != std::string::npos;
        sockets += target.rfind("socket:", 0) == 0;
    }
    void* page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, kHostCounters, 0);
    if (page != MAP_FAILED)
        static_cast<char*>(page)[0] = 'H';
    const std::string said = std::to_string(::getppid()) + " " + std::to_string(pidfds) + " " +
                             std::to_string(sockets) + " " + std::to_string(ThreadsRunning());
    ::send(kHostSocket, said.data(), said.size(), 0);
    char order[16] = {};
    const ssize_t got = ::recv(kHostSocket, order, sizeof order - 1, 0);
    if (got > 1 && order[0] == 's')
        ::raise(std::atoi(order + 1));
    ::_exit(got > 1 && order[0] == 'x' ? std::atoi(order + 1) : 0);
}

// A template in a child of the test; the test plays the console.
class TestTemplate {
  public:
    explicit TestTemplate(const std::function<void()>& beforeServing = {})
    {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
        std::fflush(nullptr);
        pid = ::fork();
        if (pid == 0) {
            // The template holds its own end only, at its number.
            ::close(pair[0]);
            ::dup2(pair[1], kHostSocket);
            ::close(pair[1]);
            if (beforeServing)
                beforeServing();
            const TemplateOutcome outcome = ServeAsTemplate(kHostSocket, kHostCounters);
            if (outcome.forked)
                ServeAsTestHost();
            ::_exit(outcome.status);
        }
        ::close(pair[1]);
        console = pair[0];
    }
    ~TestTemplate()
    {
        if (console >= 0)
            ::close(console);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // The next report, within 5 s; its descriptors go to `fds`.
    std::optional<TemplateReport> Next(std::vector<int>* fds = nullptr)
    {
        pollfd watch{console, POLLIN, 0};
        if (::poll(&watch, 1, 5000) != 1)
            return std::nullopt;
        Received got = ReceiveWithDescriptors(console, kMaxMessageBytes, 0);
        if (fds)
            *fds = std::move(got.fds);
        CloseAll(got.fds);
        return got.size > 0 ? DecodeTemplateReport(got.bytes.data(), got.bytes.size())
                            : std::nullopt;
    }

    struct Forked {
        pid_t pid = 0;
        int pidfd = -1;
        int socket = -1;
        int counters = -1;
        std::string said;
    };
    // Asks for a host and reads what the host says first.
    Forked Fork()
    {
        Forked forked;
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
        forked.socket = pair[0];
        forked.counters = ::memfd_create("test-counters", MFD_CLOEXEC);
        EXPECT_EQ(::ftruncate(forked.counters, 4096), 0);
        EXPECT_TRUE(SendWithDescriptors(console, Encode(TemplateRequest{ForkHost{}}),
                                        {pair[1], forked.counters}, 0));
        ::close(pair[1]);
        std::vector<int> fds;
        const std::optional<TemplateReport> report = Next(&fds);
        const auto* answer = report ? std::get_if<HostForked>(&*report) : nullptr;
        EXPECT_TRUE(answer && fds.size() == 1) << "a forked host and its pidfd";
        if (!answer || fds.size() != 1) {
            CloseAll(fds);
            return forked;
        }
        forked.pid = answer->pid;
        forked.pidfd = fds[0];
        char said[64] = {};
        pollfd watch{forked.socket, POLLIN, 0};
        if (::poll(&watch, 1, 5000) == 1 && ::recv(forked.socket, said, sizeof said - 1, 0) > 0)
            forked.said = said;
        return forked;
    }

    pid_t pid = -1;
    int console = -1;
};

std::optional<HostEnded> EndedReport(TestTemplate& tmpl)
{
    const std::optional<TemplateReport> report = tmpl.Next();
    const auto* ended = report ? std::get_if<HostEnded>(&*report) : nullptr;
    return ended ? std::optional<HostEnded>(*ended) : std::nullopt;
}

TEST(ForkingTemplate, ForksAHostPerRequestWithItsOwnDescriptorsAndReportsHowEachEnded)
{
    TestTemplate tmpl;
    const std::optional<TemplateReport> first = tmpl.Next();
    ASSERT_TRUE(first && std::holds_alternative<TemplateReady>(*first)) << "ready comes first";

    TestTemplate::Forked one = tmpl.Fork();
    TestTemplate::Forked two = tmpl.Fork();
    ASSERT_GT(one.pid, 0);
    ASSERT_GT(two.pid, 0);
    EXPECT_NE(one.pid, two.pid);
    // Its parent is the template; no pidfd of the template's is open in it
    // (the second was forked while the first lived), one socket (its own),
    // one thread.
    const std::string expected = std::to_string(tmpl.pid) + " 0 1 1";
    EXPECT_EQ(one.said, expected);
    EXPECT_EQ(two.said, expected);
    for (const TestTemplate::Forked* host : {&one, &two}) {
        void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, host->counters, 0);
        ASSERT_NE(page, MAP_FAILED);
        EXPECT_EQ(static_cast<const char*>(page)[0], 'H') << "its own counters page";
        ::munmap(page, 4096);
    }

    ASSERT_EQ(::send(one.socket, "x7", 2, 0), 2);
    std::optional<HostEnded> ended = EndedReport(tmpl);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->pid, one.pid);
    EXPECT_FALSE(ended->signalled);
    EXPECT_EQ(ended->code, 7);
    pollfd gone{one.pidfd, POLLIN, 0};
    EXPECT_EQ(::poll(&gone, 1, 0), 1) << "the pidfd that came names the host";

    // A signal of its own (the sanitizers turn a SIGSEGV into an exit).
    const std::string order = "s" + std::to_string(SIGUSR1);
    ASSERT_EQ(::send(two.socket, order.data(), order.size(), 0),
              static_cast<ssize_t>(order.size()));
    ended = EndedReport(tmpl);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->pid, two.pid);
    EXPECT_TRUE(ended->signalled);
    EXPECT_EQ(ended->code, SIGUSR1);

    // A request without its descriptors is no request of the console's.
    ASSERT_TRUE(SendWithDescriptors(tmpl.console, Encode(TemplateRequest{ForkHost{}}), {}, 0));
    int status = 0;
    ASSERT_EQ(::waitpid(tmpl.pid, &status, 0), tmpl.pid);
    tmpl.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    for (TestTemplate::Forked* host : {&one, &two})
        for (int fd : {host->pidfd, host->socket, host->counters})
            ::close(fd);
}

TEST(ForkingTemplate, RefusesToForkWhileItRunsASecondThread)
{
    TestTemplate tmpl([] { std::thread([] { ::pause(); }).detach(); });
    ASSERT_TRUE(tmpl.Next());
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    ASSERT_TRUE(SendWithDescriptors(tmpl.console, Encode(TemplateRequest{ForkHost{}}),
                                    {pair[1], pair[1]}, 0));
    const std::optional<TemplateReport> report = tmpl.Next();
    const auto* refused = report ? std::get_if<ForkRefused>(&*report) : nullptr;
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->why, "the template runs 2 threads");
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(ForkingTemplate, EndsWhenTheConsoleGoesAndItsHostsGoWithIt)
{
    TestTemplate tmpl;
    ASSERT_TRUE(tmpl.Next());
    TestTemplate::Forked host = tmpl.Fork();
    ASSERT_GT(host.pid, 0);
    ::close(tmpl.console);
    tmpl.console = -1;
    int status = 0;
    ASSERT_EQ(::waitpid(tmpl.pid, &status, 0), tmpl.pid);
    tmpl.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    pollfd gone{host.pidfd, POLLIN, 0};
    EXPECT_EQ(::poll(&gone, 1, 5000), 1) << "the host died with its template";
    for (int fd : {host.pidfd, host.socket, host.counters})
        ::close(fd);
}

} // namespace
