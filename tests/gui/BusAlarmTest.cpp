// Alarms from the bus: the camera over its whole monitor with "Alarm" on its
// strip, the sender in the log, the wall back as it was when its time is up,
// the newest of several shown, and the operator's own action, a click or
// alarm-clear ending it at once.

#include "BusFixture.h"

#include "bus/Bus.wx.h"
#include "playback/tile/TileMarker.wx.h"

namespace bustest {
namespace {

class BusAlarmTest : public BusGuiTest {
  protected:
    // The alarm window over `monitor` (1-based), if one shows.
    static IPFrame* AlarmWindow(int monitor)
    {
        const MonitorRect& area = g_monitorRects[monitor - 1];
        for (wxWindow* window : wxTopLevelWindows) {
            auto* frame = dynamic_cast<IPFrame*>(window);
            if (frame && !frame->IsBeingDeleted() && frame->GetTitle() == "Alarm" &&
                frame->GetRect() == wxRect(area.x, area.y, area.width, area.height))
                return frame;
        }
        return nullptr;
    }

    static int AlarmSource(int monitor)
    {
        IPFrame* window = AlarmWindow(monitor);
        return window && window->m_panel ? window->m_panel->m_sourceIndex : -1;
    }
};

TEST_F(BusAlarmTest, AnAlarmPopsOverItsMonitorAndTheWallComesBack)
{
    ASSERT_TRUE(WaitConnected()) << BusStateText();
    auto tiles = Watch({Topic("tiles/#")});
    int id = nextId;
    ASSERT_EQ(Ask(R"({"do":"play","source":2,"monitor":1,"cell":1})"), Ok(id));
    ASSERT_EQ(g_frames.size(), 1u);
    IPFrame* wallWindow = g_frames.front();

    id = nextId;
    ASSERT_EQ(Ask(R"({"do":"alarm","source":3,"monitor":1,"seconds":2,"from":"door 3"})"), Ok(id));
    IPFrame* alarm = AlarmWindow(1);
    ASSERT_NE(alarm, nullptr);
    EXPECT_EQ(alarm->m_panel->m_sourceIndex, 3);
    EXPECT_EQ(alarm->m_panel->TileBadge(), "Alarm");
    ASSERT_TRUE(PumpUntil([&] { return alarm->m_panel->Marker() != nullptr; }, 3000));
    EXPECT_TRUE(alarm->m_panel->Marker()->Status().StartsWith("Alarm"));
    // Not part of the wall: a preset saved now does not keep it.
    EXPECT_EQ(g_frames.size(), 1u);
    EXPECT_TRUE(
        WaitLine(*tiles, Topic("tiles/alarm-1") + R"( \{"source":3,.*"alarm":true\})", 3000));
    EXPECT_NE(ProgramLog().find("bus: alarm on monitor 1: Source 3 for 2 s, raised by \"door 3\""),
              std::string::npos);

    // Its time up, the wall shows what it showed.
    EXPECT_TRUE(PumpUntil([] { return AlarmWindow(1) == nullptr; }, 5000));
    ASSERT_EQ(g_frames.size(), 1u);
    EXPECT_EQ(g_frames.front(), wallWindow);
    EXPECT_EQ(wallWindow->m_panel->m_sourceIndex, 2);
    EXPECT_TRUE(WaitLine(*tiles, Topic("tiles/alarm-1") + " \\(null\\)", 3000));
    EXPECT_NE(ProgramLog().find("bus: the alarm on monitor 1 ends: its time is up"),
              std::string::npos);
}

TEST_F(BusAlarmTest, TheNewestShowsAndEachEndsAsItShould)
{
    ASSERT_TRUE(WaitConnected()) << BusStateText();
    // Two on monitor 1: the newer shows, and when it ends the older again.
    Ask(R"({"do":"alarm","source":1,"monitor":1,"seconds":6})");
    Ask(R"({"do":"alarm","source":2,"monitor":1,"seconds":1})");
    EXPECT_EQ(AlarmSource(1), 2);
    EXPECT_TRUE(PumpUntil([] { return AlarmSource(1) == 1; }, 4000));

    // alarm-clear ends a monitor's alarms at once.
    int id = nextId;
    EXPECT_EQ(Ask(R"({"do":"alarm-clear","monitor":1})"), Ok(id));
    EXPECT_TRUE(PumpUntil([] { return AlarmWindow(1) == nullptr; }, 2000));

    // The operator's Send to wall on monitor 2 ends monitor 2's alarm only.
    Ask(R"({"do":"alarm","source":1,"monitor":1,"seconds":60})");
    Ask(R"({"do":"alarm","source":3,"monitor":2,"seconds":60})");
    ASSERT_NE(AlarmWindow(2), nullptr);
    SelectChoice(control::kSetupMonitor, 1);
    Click(control::kSetupAdd);
    EXPECT_TRUE(PumpUntil([] { return AlarmWindow(2) == nullptr; }, 2000));
    EXPECT_EQ(AlarmSource(1), 1);
    EXPECT_EQ(g_frames.size(), 1u); // Send to wall did what it does

    // A click on the alarm is the operator taking over.
    IPFrame* alarm = AlarmWindow(1);
    ASSERT_NE(alarm, nullptr);
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetEventObject(alarm->m_panel);
    alarm->m_panel->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(PumpUntil([] { return AlarmWindow(1) == nullptr; }, 2000));
    EXPECT_NE(ProgramLog().find("bus: the alarm on monitor 1 ends: the operator clicked it"),
              std::string::npos);

    // clear-wall ends the alarms with the wall.
    Ask(R"({"do":"alarm","source":1,"monitor":1,"seconds":60})");
    id = nextId;
    EXPECT_EQ(Ask(R"({"do":"clear-wall"})"), Ok(id));
    EXPECT_TRUE(PumpUntil([] { return AlarmWindow(1) == nullptr && g_frames.empty(); }, 2000));
}

} // namespace
} // namespace bustest
