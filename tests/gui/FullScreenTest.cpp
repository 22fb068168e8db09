// Full screen and back, by double click, by the context menu and by Esc: the
// window covers its monitor above everything of the program, the others stay
// where they are, and coming back puts every window on its rectangle again,
// docked or floating; the same for a workspace panel over the workspace; a
// preset saved meanwhile keeps the wall's rectangles.

#include "WallFixture.h"

#include "app/ApplicationFrame.wx.h"
#include "gldemo/DemoCanvas.wx.h"
#include "workspace/FullScreen.wx.h"
#include "workspace/IPMenu.wx.h"
#include "workspace/PointerTarget.wx.h"
#include "workspace/WindowLook.wx.h"

#include <wx/choice.h>
#include <wx/uiaction.h>

#include <map>

using pxwtest::WallGuiTest;

namespace {

class FullScreenTest : public WallGuiTest {
  protected:
    // A 2 x 2 set on each of the two 1024 x 768 monitors.
    void SetUp() override
    {
        WallGuiTest::SetUp();
        SelectChoice("ID_SETUP_LAYOUT", 1);
        for (int monitor : {0, 1}) {
            Control<wxChoice>("ID_SETUP_MONITOR")->SetSelection(monitor);
            Click("ID_SETUP_ADD");
        }
        ASSERT_EQ(g_frames.size(), 8u);
        for (IPFrame* frame : g_frames)
            ASSERT_TRUE(WaitForScreenRect(frame, frame->GetRect()));
        m_window = Frames()[5]; // the lower left cell of the second monitor
        ASSERT_EQ(m_window->GetRect(), wxRect(1024, 384, 512, 384));
    }

    std::map<IPFrame*, wxRect> OnScreen() const
    {
        std::map<IPFrame*, wxRect> rects;
        for (IPFrame* frame : g_frames)
            rects[frame] = ScreenRect(frame);
        return rects;
    }

    // The operator double-clicks the window's picture.
    void DoubleClick(IPPanel* panel)
    {
        wxMouseEvent click(wxEVT_LEFT_DCLICK);
        click.SetEventObject(panel);
        click.SetPosition(wxPoint(20, 20));
        panel->GetEventHandler()->ProcessEvent(click);
        Pump();
    }

    void Choose(IPFrame* window, int id)
    {
        IPMenu menu(window);
        menu.Fill();
        menu.SendEvent(id);
        Pump();
    }

    // A key as the toolkit hands it to the window with the focus, before
    // the focused control sees it.
    void PressKey(wxWindow* focus, int code)
    {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = code;
        key.SetEventObject(focus);
        focus->GetEventHandler()->ProcessEvent(key);
        Pump();
    }

    // Every window but `except` where it was; `except` at `rect`.
    void ExpectWall(const std::map<IPFrame*, wxRect>& wall, IPFrame* except, const wxRect& rect)
    {
        for (const auto& [frame, was] : wall) {
            const wxRect expected = frame == except ? rect : was;
            EXPECT_TRUE(WaitForScreenRect(frame, expected))
                << "window at " << was.x << "," << was.y << " is at " << ScreenRect(frame).x << ","
                << ScreenRect(frame).y << " " << ScreenRect(frame).width << "x"
                << ScreenRect(frame).height;
        }
    }

    const wxRect kSecondMonitor{1024, 0, 1024, 768};
    IPFrame* m_window = nullptr;
};

TEST_F(FullScreenTest, ADoubleClickShowsTheWindowOverItsMonitorAndTheNextBringsTheWallBack)
{
    const std::map<IPFrame*, wxRect> wall = OnScreen();
    DoubleClick(m_window->m_panel);
    EXPECT_TRUE(IsFullScreen(*m_window));
    ExpectWall(wall, m_window, kSecondMonitor);
    EXPECT_TRUE(
        PumpUntil([&] { return m_window->m_panel->GetSize() == kSecondMonitor.GetSize(); }, 2000))
        << "the picture does not fill the monitor";
    EXPECT_FALSE(HasCaptionLook(*m_window));
    EXPECT_EQ(m_window->WallRect(), wall.at(m_window));

    DoubleClick(m_window->m_panel);
    EXPECT_FALSE(IsFullScreen(*m_window));
    ExpectWall(wall, nullptr, {});
    EXPECT_TRUE(PumpUntil([&] { return m_window->m_panel->GetSize() == wxSize(512, 384); }, 2000));
    EXPECT_EQ(m_window->m_floating, 0);
}

TEST_F(FullScreenTest, TheMenuEntryAndEscDoTheSameAndTheMenuSaysSo)
{
    const std::map<IPFrame*, wxRect> wall = OnScreen();
    {
        IPMenu menu(m_window);
        menu.Fill();
        wxMenuItem* item = menu.FindItem(MenuFullScreen);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetItemLabelText(), "Full screen");
        EXPECT_TRUE(item->IsCheckable());
        EXPECT_FALSE(item->IsChecked());
    }
    Choose(m_window, MenuFullScreen);
    ExpectWall(wall, m_window, kSecondMonitor);
    {
        IPMenu menu(m_window);
        menu.Fill();
        EXPECT_TRUE(menu.FindItem(MenuFullScreen)->IsChecked());
        EXPECT_FALSE(menu.FindItem(MenuFloatDock)->IsEnabled()) << "Float while full screen";
        EXPECT_TRUE(menu.FindItem(MenuStop)->IsEnabled());
    }
    // Float is not to be had meanwhile, not even by its key.
    Choose(m_window, MenuFloatDock);
    EXPECT_EQ(m_window->m_floating, 0);
    Choose(m_window, MenuFullScreen);
    ExpectWall(wall, nullptr, {});

    // Esc from any window of the program: here a wall window on the other
    // monitor has the focus.
    Choose(m_window, MenuFullScreen);
    ExpectWall(wall, m_window, kSecondMonitor);
    PressKey(Frames()[0]->m_panel, WXK_ESCAPE);
    EXPECT_FALSE(IsFullScreen(*m_window));
    ExpectWall(wall, nullptr, {});
}

// One picture per monitor: a second one on the same monitor takes it over;
// one on the other monitor stands beside it; Esc brings both back.
TEST_F(FullScreenTest, OnePicturePerMonitorAndEscBringsEveryOneBack)
{
    const std::map<IPFrame*, wxRect> wall = OnScreen();
    IPFrame* neighbour = Frames()[4];
    IPFrame* onFirst = Frames()[0];
    Choose(m_window, MenuFullScreen);
    Choose(neighbour, MenuFullScreen);
    EXPECT_FALSE(IsFullScreen(*m_window));
    EXPECT_TRUE(IsFullScreen(*neighbour));
    EXPECT_TRUE(WaitForScreenRect(m_window, wall.at(m_window)));
    EXPECT_TRUE(WaitForScreenRect(neighbour, kSecondMonitor));
    Choose(onFirst, MenuFullScreen);
    EXPECT_TRUE(WaitForScreenRect(onFirst, {0, 0, 1024, 768}));
    EXPECT_TRUE(IsFullScreen(*neighbour));

    PressKey(g_appFrame, WXK_ESCAPE);
    EXPECT_FALSE(AnyFullScreen());
    ExpectWall(wall, nullptr, {});
}

TEST_F(FullScreenTest, AFloatingWindowComesBackFloatingWhereItWas)
{
    Choose(m_window, MenuFloatDock);
    const wxRect floated{300, 200, 640, 480};
    m_window->SetSize(floated);
    ASSERT_TRUE(WaitForScreenRect(m_window, floated));
    const std::map<IPFrame*, wxRect> wall = OnScreen();

    DoubleClick(m_window->m_panel);
    // It stands mostly on the first monitor now.
    ExpectWall(wall, m_window, {0, 0, 1024, 768});
    EXPECT_FALSE(HasCaptionLook(*m_window)) << "a caption over the full-screen picture";
    DoubleClick(m_window->m_panel);
    ExpectWall(wall, nullptr, {});
    EXPECT_EQ(m_window->m_floating, 1);
    EXPECT_TRUE(HasCaptionLook(*m_window));
    EXPECT_TRUE(PumpUntil([&] { return m_window->m_panel->GetSize() == floated.GetSize(); }, 2000));
    // Undo still knows its cell.
    Choose(m_window, MenuUndo);
    EXPECT_TRUE(WaitForScreenRect(m_window, {1024, 384, 512, 384}));
}

// Full screen shows what the tile plays: the demo picture too, over all of
// the monitor and back in its cell.
TEST_F(FullScreenTest, TheDemoPictureCoversTheMonitor)
{
    (*g_sourceTable)[3].type = SourceTypeOpenGLDemo;
    m_window->m_panel->Play(3);
    wxWindow* canvas = m_window->m_panel->DemoCanvas();
    ASSERT_NE(canvas, nullptr);
    DoubleClick(m_window->m_panel);
    EXPECT_TRUE(PumpUntil([&] { return canvas->GetSize() == kSecondMonitor.GetSize(); }, 2000))
        << canvas->GetSize().x << "x" << canvas->GetSize().y;
    DoubleClick(m_window->m_panel);
    EXPECT_TRUE(PumpUntil([&] { return canvas->GetSize() == wxSize(512, 384); }, 2000))
        << canvas->GetSize().x << "x" << canvas->GetSize().y;
    m_window->m_panel->Stop(true);
}

TEST_F(FullScreenTest, APresetSavedMeanwhileKeepsTheWallsRectangles)
{
    Choose(m_window, MenuFullScreen);
    ASSERT_TRUE(WaitForScreenRect(m_window, kSecondMonitor));
    SetText("ID_PRESET_NAME", "during");
    dialogs.Answer(wxID_OK);
    Click("ID_ADDPRESET");
    Pump();
    const std::string saved = pxwtest::ReadWholeFile(WorkFile("Presets/during.preset"));
    ASSERT_FALSE(saved.empty());
    EXPECT_NE(saved.find("\n1 -1 1024 384 512 384 "), std::string::npos) << saved;
    EXPECT_EQ(saved.find(" 1024 0 1024 768 "), std::string::npos) << saved;
    EXPECT_TRUE(IsFullScreen(*m_window));
}

// Windows sent to the monitor of a full-screen picture would open under it.
TEST_F(FullScreenTest, SendingToItsMonitorBringsThePictureBackFirst)
{
    IPFrame* onFirst = Frames()[0];
    Choose(m_window, MenuFullScreen);
    Choose(onFirst, MenuFullScreen);
    Control<wxChoice>("ID_SETUP_MONITOR")->SetSelection(1);
    Click("ID_SETUP_ADD");
    EXPECT_FALSE(IsFullScreen(*m_window));
    EXPECT_TRUE(WaitForScreenRect(m_window, {1024, 384, 512, 384}));
    EXPECT_TRUE(IsFullScreen(*onFirst)) << "the other monitor's picture stays";
}

class WorkspaceFullScreenTest : public WallGuiTest {};

TEST_F(WorkspaceFullScreenTest, APanelShowsOverTheWorkspaceAndGoesBackIntoItsCell)
{
    SelectChoice("ID_SETUP_LAYOUT", 1);
    const std::vector<IPPanel*> panels = Panels();
    ASSERT_EQ(panels.size(), 4u);
    std::vector<wxRect> cells;
    for (IPPanel* panel : panels)
        cells.push_back(panel->GetRect());
    IPPanel* shown = panels[1];

    wxMouseEvent click(wxEVT_LEFT_DCLICK);
    click.SetEventObject(shown);
    shown->GetEventHandler()->ProcessEvent(click);
    Pump();
    EXPECT_EQ(WorkspaceFullScreenPanel(), shown);
    EXPECT_TRUE(AnyFullScreen());
    EXPECT_EQ(shown->GetRect(), wxRect(wxPoint(0, 0), g_workspace->GetClientSize()));
    for (size_t i = 0; i < panels.size(); ++i)
        if (panels[i] != shown)
            EXPECT_EQ(panels[i]->GetRect(), cells[i]) << i;
    // Over the cell of another panel, the pointer is over the one shown.
    const wxRect first = panels[0]->GetScreenRect();
    wxUIActionSimulator().MouseMove(first.GetPosition() + wxPoint(30, 30));
    ASSERT_TRUE(PumpUntil(
        [&] { return wxGetMousePosition() == first.GetPosition() + wxPoint(30, 30); }, 2000));
    EXPECT_EQ(PanelUnderPointer(), shown);

    shown->GetEventHandler()->ProcessEvent(click);
    Pump();
    EXPECT_EQ(WorkspaceFullScreenPanel(), nullptr);
    for (size_t i = 0; i < panels.size(); ++i)
        EXPECT_EQ(panels[i]->GetRect(), cells[i]) << i;
    EXPECT_EQ(PanelUnderPointer(), panels[0]);

    // A new layout ends it with the panels.
    shown->GetEventHandler()->ProcessEvent(click);
    SelectChoice("ID_SETUP_LAYOUT", 0);
    EXPECT_EQ(WorkspaceFullScreenPanel(), nullptr);
    EXPECT_FALSE(AnyFullScreen());
}

} // namespace
