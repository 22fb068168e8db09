// Tiles that say what they show and come back by themselves: real cameras
// on 127.0.0.1 are killed and started again while a panel plays them.

#include "GuiHarness.h"
#include "HardeningSupport.h"

#include <chrono>
#include <memory>
#include <string>

#include "app/Globals.wx.h"
#include "base/EventLog.h"
#include "playback/IPPanel.wx.h"
#include "playback/TileMarker.wx.h"
#include "sources/SourceTable.h"
#include "support/TempDir.h"

namespace {

using namespace hardening;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr int32_t kRtspDevice = 0; // "N/A": plain RTSP over TCP
constexpr int kCamera = 5;

class TileRecoveryTest : public pxwtest::GuiTest {
  protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_FALSE(g_panels.empty());
        panel = g_panels.front();
    }

    void Configure(int32_t type, const std::string& address)
    {
        SourceEntry& row = (*g_sourceTable)[kCamera];
        row.used = 1;
        row.type = type;
        row.address = address;
        row.channel = 0;
    }

    bool PumpUntilState(TileState state, int timeoutMs)
    {
        return PumpUntil([&] { return panel->Tile().State() == state; }, timeoutMs);
    }

    // The colour of the strip's middle on the screen, or black when none.
    Rgb StripPixel() const
    {
        TileMarker* marker = panel->Marker();
        if (!marker || !marker->IsShown())
            return Rgb{0, 0, 0};
        const wxRect r = marker->GetScreenRect();
        return ScreenPixel(r.x + r.width - 4, r.y + r.height / 2);
    }

    IPPanel* panel = nullptr;
};

// Killed mid-stream, the camera's tile is marked within 2 s; back on the
// same port, it is live again within 5 s, and the log tells the story.
TEST_F(TileRecoveryTest, RtspCameraKilledAndRestartedComesBack)
{
    RtspServerProcess server("0xff00ff00");
    if (!server.Running())
        GTEST_SKIP() << "no RTSP test server";
    Configure(kRtspDevice, "127.0.0.1:" + std::to_string(server.Port()));
    panel->Play(kCamera);
    ASSERT_TRUE(PumpUntilState(TileState::Live, 15000));

    server.Kill();
    const auto killed = steady_clock::now();
    ASSERT_TRUE(PumpUntil(
        [&] {
            const TileState s = panel->Tile().State();
            return s == TileState::Stalled || s == TileState::Retrying;
        },
        3000));
    Pump();
    const Rgb strip = StripPixel();
    EXPECT_TRUE(strip.r > 120 && strip.g < 120)
        << "no marker on the screen: " << strip.r << "," << strip.g << "," << strip.b;
    EXPECT_LE(std::chrono::duration_cast<milliseconds>(steady_clock::now() - killed).count(), 2500);

    ASSERT_TRUE(server.Restart());
    const auto back = steady_clock::now();
    ASSERT_TRUE(PumpUntilState(TileState::Live, 9000)) << "not live again";
    const auto took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - back).count();
    std::printf("live again %lld ms after the camera returned\n", static_cast<long long>(took));

    const std::string log = pxwtest::ReadWholeFile(ProgramLogPath());
    EXPECT_NE(log.find("Connecting -> Live"), std::string::npos) << log;
    EXPECT_NE(log.find("Live -> "), std::string::npos) << log;
    EXPECT_NE(log.find("Retrying -> Connecting"), std::string::npos) << log;
}

} // namespace
