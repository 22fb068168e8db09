// The host template's wire: the messages between the console and the
// template survive the trip or are refused whole, and descriptors cross with
// their message.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "playback/host/DescriptorPassing.h"
#include "playback/host/HostMessages.h"
#include "playback/host/HostWire.h"
#include "playback/host/TemplateMessages.h"

namespace {

using namespace host;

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

} // namespace
