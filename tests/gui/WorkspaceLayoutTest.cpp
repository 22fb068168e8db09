#include "WallFixture.h"

#include "app/ApplicationFrame.wx.h"
#include "workspace/LayoutTable.h"
#include "workspace/Workspace.wx.h"

#include <wx/choice.h>

using pxwtest::WallGuiTest;

namespace {

std::vector<LayoutRect> PanelRects()
{
    std::vector<LayoutRect> rects;
    for (IPPanel* panel : g_panels) {
        const wxRect r = panel->GetRect();
        rects.push_back({r.x, r.y, r.width, r.height});
    }
    return rects;
}

TEST_F(WallGuiTest, EachLayoutEntryRebuildsTheWorkspaceInCreationOrder)
{
    const size_t counts[] = {1, 4, 6, 9, 10, 13, 16};
    for (int entry = 0; entry < 7; ++entry) {
        SCOPED_TRACE(entry);
        SelectChoice("ID_SETUP_LAYOUT", entry);
        EXPECT_EQ(g_layoutType, entry + 1);
        ASSERT_EQ(g_panels.size(), counts[entry]);
        EXPECT_EQ(PanelRects(), LayoutRectangles(entry + 1, 536, 400));
        for (IPPanel* panel : g_panels) {
            EXPECT_EQ(panel->GetParent(), g_workspace);
            EXPECT_TRUE(panel->IsShown());
            EXPECT_EQ(panel->m_sourceIndex, -1);
        }
    }
    // Only the panels of the last layout are left in the workspace.
    Pump();
    size_t children = 0;
    for (wxWindow* child : g_workspace->GetChildren())
        children += dynamic_cast<IPPanel*>(child) != nullptr;
    EXPECT_EQ(children, 16u);
}

TEST_F(WallGuiTest, TheSameLayoutAgainEmptiesEveryPanel)
{
    SelectChoice("ID_SETUP_LAYOUT", 2);
    for (IPPanel* panel : g_panels)
        panel->m_sourceIndex = 4;
    SelectChoice("ID_SETUP_LAYOUT", 2);
    ASSERT_EQ(g_panels.size(), 6u);
    for (IPPanel* panel : g_panels)
        EXPECT_EQ(panel->m_sourceIndex, -1);
}

TEST_F(WallGuiTest, ClearWorkspaceKeepsTheSelectedLayout)
{
    SelectChoice("ID_SETUP_LAYOUT", 4);
    for (IPPanel* panel : g_panels)
        panel->m_sourceIndex = 1;
    Click("ID_SETUP_CLEARWORKSPACE");
    EXPECT_EQ(g_layoutType, 5);
    ASSERT_EQ(g_panels.size(), 10u);
    EXPECT_EQ(PanelRects(), LayoutRectangles(5, 536, 400));
    for (IPPanel* panel : g_panels)
        EXPECT_EQ(panel->m_sourceIndex, -1);
}

TEST_F(WallGuiTest, AnInvalidLayoutCodeLeavesTheWorkspaceAndTheWallEmpty)
{
    BuildWorkspaceLayout(0);
    EXPECT_EQ(g_layoutType, 0);
    EXPECT_TRUE(g_panels.empty());
    Click("ID_SETUP_ADD");
    EXPECT_TRUE(g_frames.empty());
    BuildWorkspaceLayout(8);
    EXPECT_EQ(g_layoutType, 8);
    EXPECT_TRUE(g_panels.empty());
}

} // namespace
