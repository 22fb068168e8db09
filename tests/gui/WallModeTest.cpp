#include "WallFixture.h"

#include "app/ApplicationFrame.wx.h"

#include <wx/choice.h>

using pxwtest::WallGuiTest;

namespace {

const char* const kSwitchQuestion = "Switching modes will clear your desktop and workspace. Are "
                                    "you sure that you want to switch modes?";

class ModeSwitchTest : public WallGuiTest {
  protected:
    void SetUp() override
    {
        WallGuiTest::SetUp();
        ASSERT_GE(Control<wxChoice>("ID_SETUP_MODE")->GetCount(), 2u);
        SelectChoice("ID_SETUP_LAYOUT", 1); // 2 x 2
        int source = 0;
        for (IPPanel* panel : g_panels)
            panel->m_sourceIndex = source++;
        Click("ID_SETUP_ADD");
        ASSERT_EQ(g_frames.size(), 4u);
        m_panelsBefore = Panels();
        m_framesBefore = Frames();
    }

    std::vector<IPPanel*> m_panelsBefore;
    std::vector<IPFrame*> m_framesBefore;
};

TEST_F(ModeSwitchTest, YesRebuildsTheWorkspaceClosesTheWallAndTakesTheMode)
{
    dialogs.Answer(wxID_YES);
    SelectChoice("ID_SETUP_MODE", 1);

    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Warning");
    EXPECT_EQ(dialogs.shown[0].message, kSwitchQuestion);
    EXPECT_TRUE(dialogs.shown[0].style & wxYES_NO);
    EXPECT_TRUE(dialogs.shown[0].style & wxICON_QUESTION);

    EXPECT_EQ(g_pxwMode, 1);
    EXPECT_EQ(Control<wxChoice>("ID_SETUP_MODE")->GetSelection(), 1);
    EXPECT_TRUE(g_frames.empty());
    EXPECT_EQ(g_layoutType, 2);
    ASSERT_EQ(g_panels.size(), 4u);
    for (IPPanel* panel : g_panels)
        EXPECT_EQ(panel->m_sourceIndex, -1);
    Pump();
    for (IPFrame* frame : m_framesBefore)
        EXPECT_EQ(wxTopLevelWindows.Find(frame), nullptr);
}

TEST_F(ModeSwitchTest, NoRestoresTheSelectionAndTouchesNothing)
{
    dialogs.Answer(wxID_NO);
    SelectChoice("ID_SETUP_MODE", 1);

    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(g_pxwMode, 0);
    EXPECT_EQ(Control<wxChoice>("ID_SETUP_MODE")->GetSelection(), 0);
    EXPECT_EQ(Panels(), m_panelsBefore);
    EXPECT_EQ(Frames(), m_framesBefore);
    EXPECT_EQ(g_panels.back()->m_sourceIndex, 3);
}

TEST_F(ModeSwitchTest, ChoosingTheCurrentModeAsksNothing)
{
    SelectChoice("ID_SETUP_MODE", 0);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(Frames(), m_framesBefore);
}

TEST_F(WallGuiTest, ModeSwitchWithNoLayoutWindowStillRebuildsTheWorkspace)
{
    ASSERT_GE(Control<wxChoice>("ID_SETUP_MODE")->GetCount(), 2u);
    g_panels.front()->m_sourceIndex = 2;
    dialogs.Answer(wxID_YES);
    SelectChoice("ID_SETUP_MODE", 1);
    EXPECT_EQ(g_pxwMode, 1);
    ASSERT_EQ(g_panels.size(), 1u);
    EXPECT_EQ(g_panels.front()->m_sourceIndex, -1);
}

} // namespace
