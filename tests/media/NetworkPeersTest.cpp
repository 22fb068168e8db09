// The device source's other transports against real peers on 127.0.0.1:
// multipart JPEG over HTTP (ffmpeg) and an MPEG transport stream over UDP
// (gst-launch), plus the faults of such devices.

#include "MediaTestSupport.h"
#include "playback/device/DeviceSource.gst.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>

using namespace std::chrono_literals;
using media::Result;
using mediatest::Playback;
using mediatest::XTestWindow;

namespace {

constexpr int kWidth = 160, kHeight = 120;
constexpr uint32_t kDlinkMjpeg = 3; // http-mjpeg, /video.cgi
constexpr uint32_t kMpegTs = 18;    // udp-ts

std::string ShippedTable()
{
    return mediatest::SourceDir() + "/resources/protocols.txt";
}

std::unique_ptr<mediatest::Peer> StartMjpegServer(int port, const std::string& colour)
{
    auto peer = std::make_unique<mediatest::Peer>(std::vector<std::string>{
        "bash", mediatest::PeerScript("mjpeg-server"), std::to_string(port), colour});
    if (!mediatest::WaitForTcpListener(port, 10s))
        throw std::runtime_error("the MJPEG server did not start");
    return peer;
}

// Answers every HTTP request with a web page instead of a picture stream.
class WebPageServer {
  public:
    WebPageServer()
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(m_socket, 4);
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            while (!m_stop) {
                int client = accept(m_socket, nullptr, nullptr);
                if (client < 0)
                    break;
                char request[2048];
                if (read(client, request, sizeof(request)) > 0) {
                    const char page[] = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                                        "<html><body>Camera login</body></html>\n";
                    if (write(client, page, sizeof(page) - 1) < 0) {
                    }
                }
                close(client);
            }
        });
    }
    ~WebPageServer()
    {
        m_stop = true;
        shutdown(m_socket, SHUT_RDWR);
        close(m_socket);
        m_thread.join();
    }
    int Port() const { return m_port; }

  private:
    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class NetworkPeers : public ::testing::Test {
  protected:
    XTestWindow window{kWidth, kHeight};
    Playback playback;

    void ExpectPlays(mediatest::Rgb colour)
    {
        ASSERT_TRUE(playback.AddRenderer(window.Id(), kWidth, kHeight));
        ASSERT_EQ(playback.RenderPins(), Result::Ok);
        playback.Run();
        EXPECT_TRUE(window.WaitForColour(kWidth / 2, kHeight / 2, colour, 5s))
            << mediatest::ToString(window.PixelAt(kWidth / 2, kHeight / 2));
    }
};

} // namespace

TEST_F(NetworkPeers, MjpegCameraPlaysThroughTheDeviceSource)
{
    int port = mediatest::FreeTcpPort();
    auto server = StartMjpegServer(port, "blue");
    ASSERT_EQ(playback.ConnectDevice(ShippedTable(), "127.0.0.1", port, kDlinkMjpeg, 1, 0), 0);
    ExpectPlays(mediatest::kBlue);
}

TEST_F(NetworkPeers, MjpegUrlPlaysThroughTheUrlRoad)
{
    int port = mediatest::FreeTcpPort();
    auto server = StartMjpegServer(port, "red");
    ASSERT_EQ(playback.AddSource("http://127.0.0.1:" + std::to_string(port) + "/video.cgi"),
              Result::Ok);
    ExpectPlays(mediatest::kRed);
}

TEST_F(NetworkPeers, TransportStreamEncoderPlaysThroughTheDeviceSource)
{
    int port = mediatest::FreeUdpPort();
    mediatest::Peer sender(
        {"bash", mediatest::PeerScript("udp-ts-sender"), std::to_string(port), "0xffffff00"});
    ASSERT_EQ(playback.ConnectDevice(ShippedTable(), "127.0.0.1", port, kMpegTs, 1, 0), 0);
    ExpectPlays(mediatest::kYellow);
}

TEST_F(NetworkPeers, UnusableAnswersFailTheConnection)
{
    WebPageServer webPage;
    EXPECT_NE(
        playback.ConnectDevice(ShippedTable(), "127.0.0.1", webPage.Port(), kDlinkMjpeg, 1, 0), 0);
    Playback refused;
    EXPECT_EQ(refused.ConnectDevice(ShippedTable(), "127.0.0.1", mediatest::FreeTcpPort(),
                                    kDlinkMjpeg, 1, 0),
              device::kDeviceRefused);
}

// However a connected device is left before its pins are rendered, the
// streaming threads holding its first data must let go.
TEST_F(NetworkPeers, ConnectedDeviceLeftBeforeRenderStopsCleanly)
{
    mediatest::RtspServer server;
    int udpPort = mediatest::FreeUdpPort();
    mediatest::Peer sender(
        {"bash", mediatest::PeerScript("udp-ts-sender"), std::to_string(udpPort)});
    struct Ending {
        const char* name;
        std::function<void(Playback&)> end;
    } endings[] = {
        {"stop, disconnect, remove", [](Playback& p) { p.Teardown(true); }},
        {"cancel", [](Playback& p) { p.cancel->Cancel(); }},
        {"disconnect while running",
         [](Playback& p) { p.source->QueryDeviceSourceControl()->Disconnect(); }},
        {"release", [](Playback& p) { p = Playback(); }},
    };
    for (const Ending& ending : endings) {
        for (auto [code, port] : {std::pair<uint32_t, int>{2, server.Port()}, {kMpegTs, udpPort}}) {
            Playback camera;
            ASSERT_EQ(camera.ConnectDevice(ShippedTable(), "127.0.0.1", port, code, 1, 0), 0)
                << ending.name << ", code " << code;
            std::vector<media::PinPtr> pins;
            ASSERT_TRUE(camera.source->EnumPins(pins));
            ASSERT_FALSE(pins.empty());
            // Let data pile up behind the held pins.
            std::this_thread::sleep_for(300ms);
            ending.end(camera);
            SUCCEED() << ending.name << ", code " << code << " returned";
        }
    }
}
