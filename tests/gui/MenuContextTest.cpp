#include "WallFixture.h"

#include "app/ApplicationFrame.wx.h"
#include "workspace/IPMenu.wx.h"
#include "workspace/WindowLook.wx.h"

#include <wx/choice.h>
#include <wx/uiaction.h>

#include <gtk/gtk.h>

#include <memory>

using pxwtest::WallGuiTest;

namespace {

struct Item {
    int id;
    wxString text;
    bool operator==(const Item& o) const { return id == o.id && text == o.text; }
};

void PrintTo(const Item& item, std::ostream* os)
{
    *os << item.id << ":" << item.text.utf8_string();
}

constexpr int kSeparator = wxID_SEPARATOR;
constexpr int kSubmenu = -1000; // stands for the toolkit-chosen id of "Sources"

std::vector<Item> TopItems(wxMenu& menu)
{
    std::vector<Item> items;
    for (wxMenuItem* item : menu.GetMenuItems())
        items.push_back({item->IsSeparator() ? kSeparator
                         : item->IsSubMenu() ? kSubmenu
                                             : item->GetId(),
                         item->GetItemLabelText()});
    return items;
}

class ContextMenuTest : public WallGuiTest {
  protected:
    // One 2 x 2 set on the second monitor: window 0 lies at (1024, 0).
    void SetUp() override
    {
        WallGuiTest::SetUp();
        SelectChoice("ID_SETUP_LAYOUT", 1);
        Control<wxChoice>("ID_SETUP_MONITOR")->SetSelection(1);
        Click("ID_SETUP_ADD");
        ASSERT_EQ(g_frames.size(), 4u);
        m_window = g_frames.front();
        Pump();
        ASSERT_TRUE(WaitForScreenRect(m_window, kDocked));
    }

    void Choose(int id)
    {
        IPMenu menu(m_window);
        menu.Fill();
        if (id >= MenuSourceFirst)
            menu.m_sourceMenu->SendEvent(id);
        else
            menu.SendEvent(id);
        Pump();
    }

    void MoveAsTheUserWould(const wxRect& rect)
    {
        m_window->SetSize(rect);
        ASSERT_TRUE(WaitForScreenRect(m_window, rect));
    }

    const wxRect kDocked{1024, 0, 512, 384};
    IPFrame* m_window = nullptr;
};

TEST_F(ContextMenuTest, DockedAndFloatingWindowsGetTheirItems)
{
    {
        IPMenu menu(m_window);
        menu.Fill();
        EXPECT_EQ(TopItems(menu), (std::vector<Item>{{MenuFloatDock, "Float"},
                                                     {MenuStop, "Stop"},
                                                     {MenuFullScreen, "Full screen"},
                                                     {kSeparator, ""},
                                                     {kSubmenu, "Sources"}}));
        EXPECT_EQ(menu.m_owner, m_window);
        EXPECT_EQ(menu.m_sourceMenu->m_owner, m_window);
    }
    m_window->m_floating = 1;
    IPMenu menu(m_window);
    menu.Fill();
    EXPECT_EQ(TopItems(menu), (std::vector<Item>{{MenuFloatDock, "Dock"},
                                                 {MenuUndo, "Undo"},
                                                 {MenuStop, "Stop"},
                                                 {MenuFullScreen, "Full screen"},
                                                 {kSeparator, ""},
                                                 {kSubmenu, "Sources"}}));
    // Each command shows the key that does the same over the window.
    const std::pair<int, int> keys[] = {
        {MenuFloatDock, 'D'}, {MenuUndo, 'U'}, {MenuStop, 'S'}, {MenuFullScreen, 'F'}};
    for (const auto& [id, key] : keys) {
        std::unique_ptr<wxAcceleratorEntry> accel(menu.FindItem(id)->GetAccel());
        ASSERT_TRUE(accel) << id;
        EXPECT_EQ(accel->GetKeyCode(), key) << id;
        EXPECT_EQ(accel->GetFlags(), wxACCEL_NORMAL) << id;
    }
    m_window->m_floating = 0;
}

TEST_F(ContextMenuTest, TheSourcesSubmenuListsAll64WithFreeRowsDisabled)
{
    IPMenu menu(m_window);
    menu.Fill();
    wxMenuItem* sources = menu.GetMenuItems().back();
    ASSERT_TRUE(sources->IsSubMenu());
    EXPECT_EQ(sources->GetSubMenu(), menu.m_sourceMenu);
    const auto& items = menu.m_sourceMenu->GetMenuItems();
    ASSERT_EQ(items.size(), 64u);
    int n = 0;
    for (wxMenuItem* item : items) {
        SCOPED_TRACE(n);
        EXPECT_EQ(item->GetId(), MenuSourceFirst + n);
        EXPECT_EQ(item->GetItemLabelText(), wxString::Format("Source %d", n));
        const bool used = std::count(m_usedRows.begin(), m_usedRows.end(), n) > 0;
        EXPECT_EQ(item->IsEnabled(), used);
        ++n;
    }
}

TEST_F(ContextMenuTest, FloatGivesACaptionAndUndoPutsTheWindowBack)
{
    Choose(MenuFloatDock);
    EXPECT_EQ(m_window->m_floating, 1);
    EXPECT_EQ(wxRect(m_window->m_restoreX, m_window->m_restoreY, m_window->m_restoreWidth,
                     m_window->m_restoreHeight),
              kDocked);
    EXPECT_TRUE(HasCaptionLook(*m_window));
    EXPECT_EQ(m_window->GetTitle(), "Layout Window");

    MoveAsTheUserWould({300, 200, 640, 480});
    Choose(MenuUndo);
    EXPECT_EQ(m_window->m_floating, 0);
    EXPECT_FALSE(HasCaptionLook(*m_window));
    EXPECT_EQ(m_window->GetRect(), kDocked);
    EXPECT_TRUE(WaitForScreenRect(m_window, kDocked));
    EXPECT_EQ(m_window->m_panel->GetRect(), wxRect(0, 0, 512, 384));
}

TEST_F(ContextMenuTest, DockPutsAMovedWindowBackOnItsCell)
{
    Choose(MenuFloatDock);
    MoveAsTheUserWould({300, 200, 640, 480});
    Choose(MenuFloatDock);
    EXPECT_EQ(m_window->m_floating, 0);
    EXPECT_FALSE(HasCaptionLook(*m_window));
    EXPECT_EQ(m_window->GetRect(), kDocked);
    EXPECT_TRUE(WaitForScreenRect(m_window, kDocked));
    EXPECT_TRUE(PumpUntil([&] { return m_window->m_panel->GetSize() == kDocked.GetSize(); }, 2000));

    // Floating again remembers the cell, not where the window floated.
    Choose(MenuFloatDock);
    EXPECT_EQ(wxRect(m_window->m_restoreX, m_window->m_restoreY, m_window->m_restoreWidth,
                     m_window->m_restoreHeight),
              kDocked);
    MoveAsTheUserWould({50, 60, 200, 100});
    Choose(MenuUndo);
    EXPECT_TRUE(WaitForScreenRect(m_window, kDocked));
}

TEST_F(ContextMenuTest, ASourceItemSwitchesTheWindowToThatSource)
{
    Choose(MenuSourceFirst + 7);
    EXPECT_EQ(m_window->m_panel->m_sourceIndex, 7);
    Choose(MenuSourceFirst + 6); // a free row is not played
    EXPECT_EQ(m_window->m_panel->m_sourceIndex, 7);
    EXPECT_EQ(g_frames.back()->m_panel->m_sourceIndex, -1) << "only the chosen window changes";
}

TEST_F(ContextMenuTest, ARightClickOnTheWindowPopsTheMenuUpAndRunsTheChosenItem)
{
    std::vector<Item> shown;
    // While the popup runs its own loop, look at it and pick "Float" the way
    // GTK does when the operator clicks it.
    m_window->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        event.Skip();
        wxMenu* menu = event.GetMenu();
        if (!menu || menu->GetParent())
            return;
        shown = TopItems(*menu);
        wxMenuItem* floatItem = menu->FindItem(MenuFloatDock);
        wxTheApp->CallAfter([menu, floatItem] {
            gtk_menu_item_activate(GTK_MENU_ITEM(floatItem->GetMenuItem()));
            gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu->m_menu));
        });
    });
    wxUIActionSimulator().MouseMove(kDocked.GetPosition() + wxPoint(20, 20));
    PumpUntil([&] { return wxGetMousePosition() == wxPoint(1044, 20); }, 2000);

    wxMouseEvent rightDown(wxEVT_RIGHT_DOWN);
    rightDown.SetEventObject(m_window->m_panel);
    rightDown.SetPosition(wxPoint(20, 20));
    m_window->m_panel->GetEventHandler()->ProcessEvent(rightDown);

    EXPECT_EQ(shown.size(), 5u);
    EXPECT_EQ(m_window->m_floating, 1);
}

TEST_F(ContextMenuTest, StopEndsWhatTheWindowPlays)
{
    ProvideClips();
    (*g_sourceTable)[3].address = "clips/solid-red.mp4";
    Choose(MenuSourceFirst + 3);
    IPPanel* panel = m_window->m_panel;
    ASSERT_TRUE(
        PumpUntil([&] { return panel->GetBackgroundColour() == wxColour(240, 128, 192); }, 15000))
        << "the clip did not start";
    Choose(MenuStop);
    EXPECT_EQ(panel->m_sourceIndex, -1);
    EXPECT_EQ(panel->GetBackgroundColour(), wxColour(0, 0, 0));
    EXPECT_EQ(g_frames.size(), 4u);
    Choose(MenuStop); // stopping a window that plays nothing is harmless
    EXPECT_EQ(panel->m_sourceIndex, -1);
}

TEST_F(ContextMenuTest, RightClicksInTheWorkspaceOpenNoMenu)
{
    bool opened = false;
    g_appFrame->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
        opened = true;
        e.Skip();
    });
    wxMouseEvent rightDown(wxEVT_RIGHT_DOWN);
    IPPanel* panel = g_panels.front();
    rightDown.SetEventObject(panel);
    panel->GetEventHandler()->ProcessEvent(rightDown);
    EXPECT_FALSE(opened);
    EXPECT_EQ(g_frames.size(), 4u);
}

} // namespace
