// MPEG transport streams over UDP through the device source, against
// encoders this project did not write (ffmpeg) and its own sender script:
// the picture rate a panel shows, several panels on one port and several
// ports side by side.

#include "MediaTestSupport.h"
#include "playback/device/DeviceSource.gst.h"
#include "playback/gst/render/VideoRenderer.gst.h"

#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using media::Result;
using mediatest::Playback;
using mediatest::XTestWindow;

namespace {

constexpr int kWidth = 320, kHeight = 180;
constexpr uint32_t kMpegTs = 18; // udp-ts
constexpr int kSenderRate = 25;
// Pictures a second a panel must show of a 25-a-second stream.
constexpr double kMinimumRate = 22.0;

// ffmpeg encoding a moving test picture at 25 pictures a second and sending
// it as an MPEG transport stream to 127.0.0.1:`port`.
std::unique_ptr<mediatest::Peer> StartFfmpegSender(int port, const std::string& codec)
{
    const std::string rate = std::to_string(kSenderRate);
    std::vector<std::string> argv{"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error"};
    argv.insert(argv.end(), {"-re", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=" + rate});
    argv.insert(argv.end(), {"-c:v", codec, "-g", rate});
    if (codec == "libx264")
        argv.insert(argv.end(), {"-preset", "ultrafast", "-tune", "zerolatency"});
    else
        argv.insert(argv.end(), {"-b:v", "2M"});
    argv.insert(argv.end(),
                {"-f", "mpegts", "udp://127.0.0.1:" + std::to_string(port) + "?pkt_size=1316"});
    return std::make_unique<mediatest::Peer>(argv);
}

// Where the clip is kept: beside the test binary, or, when the tests run as
// root, in a folder of its own in /tmp that everyone may enter (VLC then
// runs as nobody, who may not reach a checkout in root's home folder).
std::string g_tempClipFolder;

void RemoveTempClipFolder()
{
    std::filesystem::remove_all(g_tempClipFolder);
}

std::string ClipFolder()
{
    if (geteuid() != 0)
        return mediatest::ExecutableDir();
    char folder[] = "/tmp/pxw-udp-clip-XXXXXX";
    if (!mkdtemp(folder))
        return {};
    g_tempClipFolder = folder;
    std::atexit(&RemoveTempClipFolder);
    return chmod(folder, 0755) == 0 ? g_tempClipFolder : std::string();
}

// A transport stream clip of the moving test picture at 25 pictures a
// second, readable by everyone.
const std::string& TestPictureClip()
{
    static const std::string clip = []() -> std::string {
        const std::string folder = ClipFolder();
        if (folder.empty())
            return {};
        const std::string path = folder + "/udp-outage-test-picture.ts";
        const std::string make = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                                 "testsrc2=size=320x180:rate=25 -t 30 -c:v libx264 -preset "
                                 "ultrafast -tune zerolatency -g 25 -f mpegts '" +
                                 path + "' && chmod 0644 '" + path + "'";
        return std::system(make.c_str()) == 0 ? path : std::string();
    }();
    return clip;
}

// VLC playing the clip again and again, sent as a transport stream to
// 127.0.0.1:`port`. VLC refuses to run as root: it then runs as nobody.
std::unique_ptr<mediatest::Peer> StartVlcSender(int port)
{
    std::vector<std::string> argv;
    if (geteuid() == 0)
        argv = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "env", "-C",
                "/",       "HOME=/tmp"};
    argv.insert(argv.end(),
                {"cvlc", "-q", "--intf", "dummy", "--no-audio", "--loop", TestPictureClip(),
                 "--sout", "#std{access=udp,mux=ts,dst=127.0.0.1:" + std::to_string(port) + "}",
                 "--sout-keep"});
    return std::make_unique<mediatest::Peer>(argv);
}

// Pictures the renderer's sink has drawn so far.
guint64 PicturesDrawn(const Playback& playback)
{
    auto* renderer = dynamic_cast<gstx::VideoRenderer*>(playback.renderer.get());
    if (!renderer)
        return 0;
    GstStructure* stats = nullptr;
    g_object_get(renderer->Sink(), "stats", &stats, nullptr);
    guint64 rendered = 0;
    if (stats) {
        gst_structure_get_uint64(stats, "rendered", &rendered);
        gst_structure_free(stats);
    }
    return rendered;
}

// Pictures a second drawn by the slowest of `playbacks` over four seconds,
// once every one of them drew its first. A machine busy with other work
// may starve the decoders for a moment: the best of three spans counts.
double SlowestPictureRate(const std::vector<const Playback*>& playbacks)
{
    auto deadline = std::chrono::steady_clock::now() + 10s;
    for (const Playback* playback : playbacks)
        while (PicturesDrawn(*playback) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
    // Past the start, when a decoder may still wait for a key frame.
    std::this_thread::sleep_for(1s);
    double best = 0;
    for (int span = 0; span < 3 && best < kMinimumRate; ++span) {
        std::vector<guint64> before;
        for (const Playback* playback : playbacks)
            before.push_back(PicturesDrawn(*playback));
        auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(4s);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double slowest = kSenderRate * 2;
        for (size_t i = 0; i < playbacks.size(); ++i)
            slowest = std::min(slowest, double(PicturesDrawn(*playbacks[i]) - before[i]) / seconds);
        best = std::max(best, slowest);
    }
    return best;
}

// The colour in the middle of the last picture the renderer's sink drew
// (the panels' windows overlap, so their pixels cannot tell); {-1, -1, -1}
// before the first.
mediatest::Rgb LastPictureColour(const Playback& playback)
{
    auto* renderer = dynamic_cast<gstx::VideoRenderer*>(playback.renderer.get());
    GstSample* sample = nullptr;
    if (renderer)
        g_object_get(renderer->Sink(), "last-sample", &sample, nullptr);
    if (!sample)
        return {-1, -1, -1};
    gstx::CapsPtr rgb(gst_caps_from_string("video/x-raw,format=RGB,width=1,height=1"));
    GstSample* pixel = gst_video_convert_sample(sample, rgb.get(), GST_SECOND, nullptr);
    gst_sample_unref(sample);
    mediatest::Rgb colour{-1, -1, -1};
    if (!pixel)
        return colour;
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(pixel);
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        if (map.size >= 3)
            colour = {map.data[0], map.data[1], map.data[2]};
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(pixel);
    return colour;
}

bool WaitForPictureColour(const Playback& playback, mediatest::Rgb colour,
                          std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        if (mediatest::Near(LastPictureColour(playback), colour))
            return true;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// A machine busy with far more than this test cannot decode every picture
// in time: the load goes with a failure, so that can be told apart.
std::string MachineLoad()
{
    std::ifstream file("/proc/loadavg");
    std::string oneMinute;
    file >> oneMinute;
    return "load average " + oneMinute + " on " +
           std::to_string(std::thread::hardware_concurrency()) + " cores";
}

// True when a socket without address reuse can take `port`: nobody in
// this process listens there any more.
bool PortIsFree(int port)
{
    int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    bool bound = bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(socket);
    return bound;
}

// One panel: a window and the graph the stream worker builds into it.
struct Panel {
    XTestWindow window{kWidth, kHeight};
    Playback playback;

    int32_t Connect(int port)
    {
        return playback.ConnectDevice(mediatest::ShippedProtocolTable(), "127.0.0.1", port, kMpegTs,
                                      1, 0);
    }
    bool Play()
    {
        if (!playback.AddRenderer(window.Id(), kWidth, kHeight))
            return false;
        if (playback.RenderPins() != Result::Ok)
            return false;
        playback.Run();
        return true;
    }
};

} // namespace

TEST(UdpTransportStream, PanelShowsEveryPictureOfTheEncoder)
{
    const char* codecs[] = {"libx264", "mpeg2video"};
    for (const char* codec : codecs) {
        SCOPED_TRACE(codec);
        int port = mediatest::FreeUdpPort();
        auto sender = StartFfmpegSender(port, codec);
        Panel panel;
        ASSERT_EQ(panel.Connect(port), device::kDeviceOk);
        ASSERT_TRUE(panel.Play());
        double rate = SlowestPictureRate({&panel.playback});
        std::printf("%s: %.1f pictures a second\n", codec, rate);
        EXPECT_GE(rate, kMinimumRate) << MachineLoad();
    }
}

// The workspace panel and its layout window play the same encoder; panels
// come and go while the others play on, and the port is let go with the last.
TEST(UdpTransportStream, PanelsOnOnePortAllPlayEveryPicture)
{
    int port = mediatest::FreeUdpPort();
    auto sender = StartFfmpegSender(port, "libx264");
    auto first = std::make_unique<Panel>();
    auto second = std::make_unique<Panel>();
    ASSERT_EQ(first->Connect(port), device::kDeviceOk);
    ASSERT_EQ(second->Connect(port), device::kDeviceOk);
    ASSERT_TRUE(first->Play());
    ASSERT_TRUE(second->Play());
    EXPECT_GE(SlowestPictureRate({&first->playback, &second->playback}), kMinimumRate)
        << MachineLoad();

    first->playback.Teardown(true);
    first.reset();
    auto third = std::make_unique<Panel>();
    ASSERT_EQ(third->Connect(port), device::kDeviceOk);
    ASSERT_TRUE(third->Play());
    EXPECT_GE(SlowestPictureRate({&second->playback, &third->playback}), kMinimumRate)
        << MachineLoad();

    EXPECT_FALSE(PortIsFree(port));
    second.reset();
    third->playback.Teardown(true);
    third.reset();
    EXPECT_TRUE(PortIsFree(port));
}

TEST(UdpTransportStream, EncodersOnTwoPortsStayApart)
{
    int yellowPort = mediatest::FreeUdpPort();
    int bluePort = mediatest::FreeUdpPort();
    ASSERT_NE(yellowPort, bluePort);
    mediatest::Peer yellow(
        {"bash", mediatest::PeerScript("udp-ts-sender"), std::to_string(yellowPort), "0xffffff00"});
    mediatest::Peer blue(
        {"bash", mediatest::PeerScript("udp-ts-sender"), std::to_string(bluePort), "0xff0000ff"});
    struct Expected {
        int port;
        mediatest::Rgb colour;
    } const expected[] = {{yellowPort, mediatest::kYellow},
                          {bluePort, mediatest::kBlue},
                          {yellowPort, mediatest::kYellow}};
    std::vector<std::unique_ptr<Panel>> panels;
    for (const Expected& e : expected) {
        panels.push_back(std::make_unique<Panel>());
        ASSERT_EQ(panels.back()->Connect(e.port), device::kDeviceOk) << e.port;
        ASSERT_TRUE(panels.back()->Play()) << e.port;
    }
    for (size_t i = 0; i < panels.size(); ++i)
        EXPECT_TRUE(WaitForPictureColour(panels[i]->playback, expected[i].colour, 5s))
            << "panel " << i << " on port " << expected[i].port << ": "
            << mediatest::ToString(LastPictureColour(panels[i]->playback));
}

// A sender that goes away for 3 s and comes back: stopped and continued
// (SIGSTOP, SIGCONT: what a stalled encoder does), or ended and started
// anew on the same port. The panel shows the stream at its full rate again
// as soon as its pictures are through the stream's own delay: what the
// sender sends late when it is back is past, is not shown and is no sign
// that the machine cannot keep up (it used to be taken for one, and the
// decoder kept key frames only for seconds: a picture a second).
struct OutageCase {
    const char* name;
    const char* sender; // "ffmpeg" or "vlc"
    bool restart;
};

void PrintTo(const OutageCase& c, std::ostream* out)
{
    *out << c.name;
}

class UdpTransportOutage : public ::testing::TestWithParam<OutageCase> {};

TEST_P(UdpTransportOutage, StreamResumesAtFullRate)
{
    const OutageCase& c = GetParam();
    const bool vlc = std::string(c.sender) == "vlc";
    if (vlc && std::system("command -v cvlc >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "VLC (cvlc) is not installed";
    if (vlc) {
        ASSERT_FALSE(TestPictureClip().empty()) << "the test clip could not be made";
    }
    const int port = mediatest::FreeUdpPort();
    const auto start = [&] {
        return vlc ? StartVlcSender(port) : StartFfmpegSender(port, "libx264");
    };
    std::unique_ptr<mediatest::Peer> sender = start();
    ASSERT_TRUE(sender->Running());
    Panel panel;
    ASSERT_EQ(panel.Connect(port), device::kDeviceOk);
    ASSERT_TRUE(panel.Play());
    const double before = SlowestPictureRate({&panel.playback});
    ASSERT_GE(before, kMinimumRate) << "before the outage; " << MachineLoad();

    if (c.restart)
        sender.reset();
    else
        ASSERT_EQ(kill(sender->Pid(), SIGSTOP), 0);
    std::this_thread::sleep_for(3s);
    if (c.restart)
        sender = start();
    else
        ASSERT_EQ(kill(sender->Pid(), SIGCONT), 0);
    const auto resumed = std::chrono::steady_clock::now();

    // Pictures a second in each half second after the sender is back.
    std::vector<double> rates;
    guint64 last = PicturesDrawn(panel.playback);
    for (int i = 0; i < 12; ++i) {
        std::this_thread::sleep_until(resumed + (i + 1) * 500ms);
        const guint64 now = PicturesDrawn(panel.playback);
        rates.push_back(double(now - last) * 2);
        last = now;
    }
    std::string shown;
    for (double r : rates)
        shown += " " + std::to_string(int(r));
    std::printf("%s: %.1f pictures a second before; after, each half second:%s; shed %llu\n",
                c.name, before, shown.c_str(),
                (unsigned long long)panel.playback.graph->Health()->Shed());
    // Its own delay (the transport stream's muxing delay and the renderer's
    // latency, about 1.4 s, and a sender started anew needs a second more
    // and a key frame) is over after 3 s: from there on, every picture.
    double from3s = 0;
    for (size_t i = 6; i < rates.size(); ++i)
        from3s += rates[i] / double(rates.size() - 6);
    EXPECT_GE(from3s, kMinimumRate)
        << "from 3 s to 6 s after the sender came back:" << shown << "; " << MachineLoad();
    EXPECT_STREQ(media::ShedLevelName(panel.playback.graph->Health()->Shedding()),
                 media::ShedLevelName(media::ShedLevel::None));
}

const OutageCase kOutages[] = {
    {"FfmpegStoppedAndContinued", "ffmpeg", false},
    {"FfmpegEndedAndStartedAnew", "ffmpeg", true},
    {"VlcStoppedAndContinued", "vlc", false},
    {"VlcEndedAndStartedAnew", "vlc", true},
};

INSTANTIATE_TEST_SUITE_P(Senders, UdpTransportOutage, ::testing::ValuesIn(kOutages),
                         [](const auto& info) { return std::string(info.param.name); });
