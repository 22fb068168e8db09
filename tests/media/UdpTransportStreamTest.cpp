// MPEG transport streams over UDP through the device source, against
// encoders this project did not write (ffmpeg): the picture rate a panel
// shows.

#include "MediaTestSupport.h"
#include "playback/device/DeviceSource.gst.h"
#include "playback/gstreamer/VideoRenderer.gst.h"

#include <gtest/gtest.h>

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

std::string ShippedTable()
{
    return mediatest::SourceDir() + "/resources/protocols.txt";
}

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

// Pictures a second each graph drew over the same `span`, once every one
// of them drew its first.
std::vector<double> PictureRates(const std::vector<const Playback*>& playbacks,
                                 std::chrono::seconds span = 4s)
{
    auto deadline = std::chrono::steady_clock::now() + 10s;
    for (const Playback* playback : playbacks)
        while (PicturesDrawn(*playback) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
    // Past the start, when a decoder may still wait for a key frame.
    std::this_thread::sleep_for(1s);
    std::vector<guint64> before;
    for (const Playback* playback : playbacks)
        before.push_back(PicturesDrawn(*playback));
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(span);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<double> rates;
    for (size_t i = 0; i < playbacks.size(); ++i)
        rates.push_back(double(PicturesDrawn(*playbacks[i]) - before[i]) / seconds);
    return rates;
}

// One panel: a window and the graph the stream worker builds into it.
struct Panel {
    XTestWindow window{kWidth, kHeight};
    Playback playback;

    int32_t Connect(int port)
    {
        return playback.ConnectDevice(ShippedTable(), "127.0.0.1", port, kMpegTs, 1, 0);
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
        double rate = PictureRates({&panel.playback}).at(0);
        std::printf("%s: %.1f pictures a second\n", codec, rate);
        EXPECT_GE(rate, kMinimumRate);
    }
}
