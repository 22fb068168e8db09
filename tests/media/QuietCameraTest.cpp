// Cameras that keep quiet for seconds: a motion-triggered MJPEG camera that
// sends nothing until something moves, and an encoder whose key frames come
// more than ten seconds apart. They play; Stop ends every wait for them at
// once.

#include "MediaTestSupport.h"
#include "playback/device/DeviceSource.gst.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <future>

using namespace std::chrono_literals;
using media::Result;
using mediatest::Playback;
using mediatest::XTestWindow;

namespace {

constexpr int kWidth = 160, kHeight = 120;
constexpr uint32_t kDlinkMjpeg = 3; // http-mjpeg, /video.cgi
constexpr uint32_t kMpegTs = 18;    // udp-ts
constexpr auto kPictureInterval = 100ms;

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One JPEG picture of an ffmpeg colour, made by ffmpeg.
std::string JpegOf(const std::string& colour)
{
    const std::string command =
        "ffmpeg -hide_banner -nostdin -loglevel error -f lavfi -i color=c=" + colour +
        ":s=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
        " -frames:v 1 -f mjpeg pipe:1";
    std::string jpeg;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            jpeg.append(buffer, got);
        pclose(pipe);
    }
    if (jpeg.empty())
        throw std::runtime_error("ffmpeg made no picture");
    return jpeg;
}

// What a motion-triggered camera sends: the answer to its request at once,
// then nothing for `quietFirst`, blue pictures for a second, nothing for
// `quietBetween`, then red pictures until the peer goes.
struct QuietMjpegCamera {
    std::chrono::milliseconds quietFirst;
    std::chrono::milliseconds quietBetween;

    void operator()(int socket, const std::atomic<bool>& stopping) const
    {
        static const std::string blue = JpegOf("blue");
        static const std::string red = JpegOf("red");
        char request[4096];
        pollfd wait{socket, POLLIN, 0};
        if (poll(&wait, 1, 2000) <= 0 || recv(socket, request, sizeof request, 0) <= 0)
            return;
        if (!Send(socket, "HTTP/1.0 200 OK\r\n"
                          "Content-Type: multipart/x-mixed-replace;boundary=frame\r\n\r\n"))
            return;
        if (!Quiet(quietFirst, stopping))
            return;
        for (auto end = std::chrono::steady_clock::now() + 1s;
             std::chrono::steady_clock::now() < end;)
            if (!SendPicture(socket, blue) || !Quiet(kPictureInterval, stopping))
                return;
        if (!Quiet(quietBetween, stopping))
            return;
        while (SendPicture(socket, red) && Quiet(kPictureInterval, stopping)) {
        }
    }

    static bool Send(int socket, const std::string& data)
    {
        return send(socket, data.data(), data.size(), MSG_NOSIGNAL) == ssize_t(data.size());
    }
    static bool SendPicture(int socket, const std::string& jpeg)
    {
        return Send(socket, "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                std::to_string(jpeg.size()) + "\r\n\r\n" + jpeg + "\r\n");
    }
    static bool Quiet(std::chrono::milliseconds span, const std::atomic<bool>& stopping)
    {
        for (auto end = std::chrono::steady_clock::now() + span;
             !stopping && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(20ms);
        return !stopping;
    }
};

// ffmpeg sending H.264 in an MPEG transport stream to 127.0.0.1:`port`
// with a key frame every `keyFrameSeconds` and never between.
std::unique_ptr<mediatest::Peer> StartSparseKeyFrameSender(int port, int keyFrameSeconds)
{
    const std::string keyint = std::to_string(25 * keyFrameSeconds);
    return std::make_unique<mediatest::Peer>(
        std::vector<std::string>{"ffmpeg",
                                 "-hide_banner",
                                 "-nostdin",
                                 "-loglevel",
                                 "error",
                                 "-re",
                                 "-f",
                                 "lavfi",
                                 "-i",
                                 "testsrc2=size=160x120:rate=25",
                                 "-c:v",
                                 "libx264",
                                 "-preset",
                                 "ultrafast",
                                 "-tune",
                                 "zerolatency",
                                 "-x264-params",
                                 "keyint=" + keyint + ":min-keyint=" + keyint + ":scenecut=0",
                                 "-f",
                                 "mpegts",
                                 "udp://127.0.0.1:" + std::to_string(port) + "?pkt_size=1316"});
}

// Waits until the sender's first datagram reached `port`: from then on its
// first key frame is gone by. False after ten seconds without one.
bool WaitForFirstDatagram(int port)
{
    int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool got = false;
    if (bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        pollfd wait{socket, POLLIN, 0};
        got = poll(&wait, 1, 10000) > 0;
    }
    close(socket);
    return got;
}

class QuietCamera : public ::testing::Test {
  protected:
    XTestWindow window{kWidth, kHeight};
    Playback playback;
};

} // namespace

TEST_F(QuietCamera, MjpegCameraQuietForSecondsPlaysOn)
{
    struct Case {
        const char* name;
        QuietMjpegCamera camera;
    } const cases[] = {
        {"quiet before the first picture", {7s, 0s}},
        {"quiet between pictures", {0s, 8s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XTestWindow panel{kWidth, kHeight};
        Playback camera;
        pxwtest::TcpPeer peer(c.camera);
        int32_t status =
            camera.ConnectDevice(mediatest::ShippedProtocolTable(), "127.0.0.1", peer.Port(), kDlinkMjpeg, 1, 0);
        if (status != device::kDeviceOk) {
            ADD_FAILURE() << "Connect gave " << status;
            continue;
        }
        ASSERT_TRUE(camera.AddRenderer(panel.Id(), kWidth, kHeight));
        EXPECT_EQ(camera.RenderPins(), Result::Ok);
        camera.Run();
        EXPECT_TRUE(panel.WaitForColour(kWidth / 2, kHeight / 2, mediatest::kRed,
                                        c.camera.quietBetween + 5s))
            << mediatest::ToString(panel.PixelAt(kWidth / 2, kHeight / 2));
        camera.Teardown(true);
    }
}

TEST_F(QuietCamera, KeyFramesTwelveSecondsApartPlay)
{
    int port = mediatest::FreeUdpPort();
    auto sender = StartSparseKeyFrameSender(port, 12);
    // Past the first key frame: the next is eleven seconds away.
    ASSERT_TRUE(WaitForFirstDatagram(port));
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(playback.ConnectDevice(mediatest::ShippedProtocolTable(), "127.0.0.1", port, kMpegTs, 1, 0),
              device::kDeviceOk);
    ASSERT_TRUE(playback.AddRenderer(window.Id(), kWidth, kHeight));
    ASSERT_EQ(playback.RenderPins(), Result::Ok);
    playback.Run();
    // The test picture covers the window's own colour.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (mediatest::Near(window.PixelAt(kWidth / 2, kHeight / 2), mediatest::kPink, 8) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(mediatest::Near(window.PixelAt(kWidth / 2, kHeight / 2), mediatest::kPink, 8));
}

// The long waits are for cameras; Stop (the cancellation) ends them at once.
TEST_F(QuietCamera, StopEndsTheLongWaitsAtOnce)
{
    pxwtest::TcpPeer quiet(QuietMjpegCamera{60s, 0s});
    int port = mediatest::FreeUdpPort();
    auto sender = StartSparseKeyFrameSender(port, 60);
    ASSERT_TRUE(WaitForFirstDatagram(port));
    struct Case {
        const char* name;
        std::function<bool(Playback&)> attempt; // true when it succeeded
    } const cases[] = {
        {"connect to a camera that sends nothing yet",
         [&](Playback& p) {
             return p.ConnectDevice(mediatest::ShippedProtocolTable(), "127.0.0.1", quiet.Port(), kDlinkMjpeg, 1, 0) ==
                    device::kDeviceOk;
         }},
        {"render waiting for a key frame",
         [&](Playback& p) {
             return p.ConnectDevice(mediatest::ShippedProtocolTable(), "127.0.0.1", port, kMpegTs, 1, 0) ==
                        device::kDeviceOk &&
                    p.AddRenderer(window.Id(), kWidth, kHeight) && p.RenderPins() == Result::Ok;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Playback attempt;
        auto result = std::async(std::launch::async, [&] { return c.attempt(attempt); });
        std::this_thread::sleep_for(1500ms);
        auto stop = std::chrono::steady_clock::now();
        attempt.cancel->Cancel();
        EXPECT_FALSE(result.get());
        // The waits themselves run for tens of seconds.
        EXPECT_LT(SecondsSince(stop), 1.0);
        attempt.Teardown(true);
    }
}
