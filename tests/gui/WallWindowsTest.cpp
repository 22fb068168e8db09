#include "WallFixture.h"

#include "app/ApplicationFrame.wx.h"
#include "workspace/WindowLook.wx.h"

#include <wx/choice.h>

using pxwtest::WallGuiTest;

namespace {

class LayoutWindowsTest : public WallGuiTest {
  protected:
    // Layout 3 in the workspace with panel i holding source row i.
    void SetUp() override
    {
        WallGuiTest::SetUp();
        SelectChoice("ID_SETUP_LAYOUT", 2);
        int row = 0;
        for (IPPanel* panel : g_panels)
            panel->m_sourceIndex = row++;
    }
};

const wxRect kSecondMonitorLayout3[] = {
    {1024, 0, 341, 256}, {1024, 256, 341, 256}, {1024, 512, 341, 256},
    {1365, 0, 341, 256}, {1706, 0, 341, 256},   {1365, 256, 682, 512},
};

TEST_F(LayoutWindowsTest, AddPlacesOneWindowPerPanelOnTheChosenMonitor)
{
    Control<wxChoice>("ID_SETUP_MONITOR")->SetSelection(1);
    Click("ID_SETUP_ADD");
    ASSERT_EQ(g_frames.size(), 6u);
    Pump();
    int i = 0;
    for (IPFrame* frame : g_frames) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frame->GetRect(), kSecondMonitorLayout3[i]);
        EXPECT_TRUE(WaitForScreenRect(frame, kSecondMonitorLayout3[i]))
            << "on screen at " << ScreenRect(frame).x << "," << ScreenRect(frame).y;
        EXPECT_EQ(frame->GetTitle(), "Layout Window");
        EXPECT_EQ(frame->GetWindowStyleFlag(), long(wxFRAME_NO_TASKBAR));
        EXPECT_FALSE(HasCaptionLook(*frame));
        EXPECT_TRUE(frame->IsShown());
        EXPECT_EQ(frame->GetBackgroundColour(), wxColour(0, 0, 0));
        EXPECT_EQ(frame->m_floating, 0);
        ASSERT_NE(frame->m_panel, nullptr);
        EXPECT_EQ(frame->m_panel->GetParent(), frame);
        EXPECT_EQ(frame->m_panel->GetRect(), wxRect(wxPoint(0, 0), frame->GetClientSize()));
        EXPECT_EQ(frame->m_panel->m_sourceIndex, i) << "window i plays panel i's source";
        ++i;
    }
}

TEST_F(LayoutWindowsTest, EmptyWorkspacePanelsGiveBlackWindowsAndFreeRowsAreNotPlayed)
{
    for (IPPanel* panel : g_panels)
        panel->m_sourceIndex = -1;
    g_panels.back()->m_sourceIndex = 6; // a free row
    Click("ID_SETUP_ADD");
    ASSERT_EQ(g_frames.size(), 6u);
    for (IPFrame* frame : g_frames)
        EXPECT_EQ(frame->m_panel->m_sourceIndex, -1);
    EXPECT_EQ(g_frames.front()->GetRect(), wxRect(0, 0, 341, 256));
}

TEST_F(LayoutWindowsTest, AddTwiceStacksTwoSetsAndClearClosesThemAll)
{
    Click("ID_SETUP_ADD");
    Click("ID_SETUP_ADD");
    ASSERT_EQ(g_frames.size(), 12u);
    std::vector<IPFrame*> frames = Frames();
    Click("ID_SETUP_CLEAR");
    EXPECT_TRUE(g_frames.empty());
    Pump();
    for (IPFrame* frame : frames)
        EXPECT_EQ(wxTopLevelWindows.Find(frame), nullptr);
    // The workspace is untouched by the wall.
    EXPECT_EQ(g_panels.size(), 6u);
    EXPECT_EQ(g_panels.front()->m_sourceIndex, 0);
    Click("ID_SETUP_CLEAR"); // nothing left: a no-op
    EXPECT_TRUE(g_frames.empty());
}

TEST_F(LayoutWindowsTest, ClosingOneWindowRemovesOnlyThatWindow)
{
    Click("ID_SETUP_ADD");
    std::vector<IPFrame*> frames = Frames();
    frames[2]->Close(false);
    EXPECT_EQ(g_frames.size(), 5u);
    EXPECT_EQ(std::find(g_frames.begin(), g_frames.end(), frames[2]), g_frames.end());
    Pump();
    EXPECT_EQ(wxTopLevelWindows.Find(frames[2]), nullptr);
    EXPECT_NE(wxTopLevelWindows.Find(frames[3]), nullptr);
}

TEST_F(LayoutWindowsTest, RebuildingTheWorkspaceLeavesTheWallAlone)
{
    Click("ID_SETUP_ADD");
    std::vector<IPFrame*> frames = Frames();
    SelectChoice("ID_SETUP_LAYOUT", 0);
    EXPECT_EQ(Frames(), frames);
    EXPECT_EQ(frames.back()->m_panel->m_sourceIndex, 5);
}

class NoWallTest : public WallGuiTest {
  protected:
    NoWallTest() { m_storedLayout = m_storedWidth = m_storedHeight = "0"; }
};

TEST_F(NoWallTest, AddDoesNothingWhileNoMonitorIsSelected)
{
    EXPECT_EQ(Control<wxChoice>("ID_SETUP_MONITOR")->GetSelection(), wxNOT_FOUND);
    Click("ID_SETUP_ADD");
    EXPECT_TRUE(g_frames.empty());
}

} // namespace
