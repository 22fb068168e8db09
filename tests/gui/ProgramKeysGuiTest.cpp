// The program's keys as the windows get them: F1 opens the guide through the
// desktop's opener, as the Help button does, from the main window and from a
// wall window; Ctrl+Q closes the program with its settings written; the keys
// of the context menu act on the tile under the pointer, whichever window of
// the program has the keyboard focus.

#include "WallFixture.h"

#include "app/ApplicationFrame.wx.h"
#include "workspace/FullScreen.wx.h"
#include "workspace/IPMenu.wx.h"
#include "workspace/WindowLook.wx.h"

#include <wx/choice.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

using pxwtest::ReadWholeFile;
using pxwtest::TempDir;
using pxwtest::WallGuiTest;
using pxwtest::WriteWholeFile;

namespace {

class ProgramKeysGuiTest : public WallGuiTest {
  protected:
    // A 2 x 2 set on the second monitor; an opener of our own on the PATH
    // that notes the file it is asked to open and ends at once.
    void SetUp() override
    {
        const char* path = std::getenv("PATH");
        m_savedPath = path ? path : "/usr/bin:/bin";
        m_opener = m_bin.file("xdg-open");
        WriteWholeFile(m_opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" >>\"$0.args\"\n");
        ASSERT_EQ(::chmod(m_opener.c_str(), 0755), 0);
        setenv("PATH", (m_bin.path() + ":" + m_savedPath).c_str(), 1);
        WallGuiTest::SetUp();
        if (HasFatalFailure())
            return;
        SelectChoice("ID_SETUP_LAYOUT", 1);
        Control<wxChoice>("ID_SETUP_MONITOR")->SetSelection(1);
        Click("ID_SETUP_ADD");
        ASSERT_EQ(g_frames.size(), 4u);
        for (IPFrame* frame : g_frames)
            ASSERT_TRUE(WaitForScreenRect(frame, frame->GetRect()));
    }

    void TearDown() override
    {
        setenv("PATH", m_savedPath.c_str(), 1);
        WallGuiTest::TearDown();
    }

    // A key as the toolkit hands it to the window whose control `focus` has
    // the keyboard focus, before that control sees it; true when the key
    // went on to the control.
    bool PressKey(wxWindow* focus, int code, int modifiers = wxMOD_NONE)
    {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = code;
        key.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
        key.m_shiftDown = (modifiers & wxMOD_SHIFT) != 0;
        key.SetEventObject(focus);
        focus->GetEventHandler()->ProcessEvent(key);
        const bool wentOn = key.GetSkipped();
        Pump();
        return wentOn;
    }

    void PointAt(const wxPoint& at)
    {
        wxUIActionSimulator().MouseMove(at);
        ASSERT_TRUE(PumpUntil([&] { return wxGetMousePosition() == at; }, 2000));
    }

    wxWindow* InputList() { return FindById("ID_INPUTLIST"); }

    std::string OpenerArgs() const
    {
        return std::filesystem::exists(m_opener + ".args") ? ReadWholeFile(m_opener + ".args")
                                                           : std::string();
    }

    TempDir m_bin;
    std::string m_opener;
    std::string m_savedPath;
};

TEST_F(ProgramKeysGuiTest, F1OpensTheGuideFromTheMainWindowAndFromAWallWindow)
{
    const std::string page = WorkFile("help/IDH_PXW_MANAGER.HTM");
    PressKey(InputList(), WXK_F1);
    ASSERT_TRUE(PumpUntil([&] { return OpenerArgs() == page + "\n"; }, 10000)) << OpenerArgs();
    PressKey(g_frames.front()->m_panel, WXK_F1);
    EXPECT_TRUE(PumpUntil([&] { return OpenerArgs() == page + "\n" + page + "\n"; }, 10000))
        << OpenerArgs();
    EXPECT_TRUE(dialogs.shown.empty()) << "the opener showed the page: nothing else is shown";
}

TEST_F(ProgramKeysGuiTest, CtrlQFromAWallWindowClosesTheProgramWithItsSettingsWritten)
{
    SetRadio("ID_PRESET_START"); // start on the preset page next time
    std::filesystem::remove(ConfigFile());
    PressKey(g_frames.back()->m_panel, 'Q', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return !MainWindowAlive(); }, 5000)) << "the program still runs";
    EXPECT_TRUE(g_frames.empty());
    const std::string text = ReadWholeFile(ConfigFile());
    for (const char* line : {"StartupMode=1\n", "Layout=4\n", "Width=1024\n", "Height=768\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

TEST_F(ProgramKeysGuiTest, TheMenusKeysActOnTheTileUnderThePointer)
{
    IPFrame* pointed = g_frames.back(); // the lower right cell: 1536,384 512x384
    const wxRect cell = pointed->GetRect();
    PointAt(cell.GetPosition() + wxPoint(100, 100));

    // D from the main window: the wall window under the pointer floats.
    EXPECT_FALSE(PressKey(InputList(), 'D'));
    EXPECT_EQ(pointed->m_floating, 1);
    EXPECT_TRUE(HasCaptionLook(*pointed));
    for (IPFrame* frame : g_frames)
        if (frame != pointed)
            EXPECT_EQ(frame->m_floating, 0);
    pointed->SetSize(wxRect(1600, 500, 400, 250));
    ASSERT_TRUE(WaitForScreenRect(pointed, wxRect(1600, 500, 400, 250)));
    PointAt({1700, 600});
    // U from the window itself: back on its cell.
    PressKey(pointed->m_panel, 'U');
    EXPECT_EQ(pointed->m_floating, 0);
    EXPECT_TRUE(WaitForScreenRect(pointed, cell));

    // F: full screen, and F again back.
    PointAt(cell.GetPosition() + wxPoint(100, 100));
    PressKey(InputList(), 'F');
    EXPECT_TRUE(IsFullScreen(*pointed));
    EXPECT_TRUE(WaitForScreenRect(pointed, {1024, 0, 1024, 768}));
    PressKey(InputList(), 'F');
    EXPECT_FALSE(IsFullScreen(*pointed));
    EXPECT_TRUE(WaitForScreenRect(pointed, cell));

    // S stops what it plays, and only there.
    ProvideClips();
    (*g_sourceTable)[3].address = "clips/solid-red.mp4";
    for (IPFrame* frame : g_frames)
        frame->m_panel->Play(3);
    for (IPFrame* frame : g_frames)
        ASSERT_TRUE(PumpUntil(
            [&] { return frame->m_panel->GetBackgroundColour() == wxColour(240, 128, 192); },
            15000))
            << "the clip did not start";
    PressKey(g_frames.front()->m_panel, 'S');
    EXPECT_EQ(pointed->m_panel->m_sourceIndex, -1);
    for (IPFrame* frame : g_frames)
        if (frame != pointed)
            EXPECT_EQ(frame->m_panel->m_sourceIndex, 3);

    // F over a workspace panel shows it over the workspace.
    PointAt(g_panels.front()->GetScreenRect().GetPosition() + wxPoint(20, 20));
    PressKey(InputList(), 'F');
    EXPECT_EQ(WorkspaceFullScreenPanel(), g_panels.front());
    PressKey(InputList(), WXK_ESCAPE);
    EXPECT_EQ(WorkspaceFullScreenPanel(), nullptr);

    // Over no tile, the keys go on to the control with the focus; so does
    // Esc with nothing full screen.
    PointAt({5, 1195});
    EXPECT_TRUE(PressKey(InputList(), 'S'));
    EXPECT_TRUE(PressKey(InputList(), 'F'));
    EXPECT_TRUE(PressKey(InputList(), WXK_ESCAPE));
    EXPECT_FALSE(AnyFullScreen());
    for (IPFrame* frame : g_frames)
        if (frame != pointed)
            EXPECT_EQ(frame->m_panel->m_sourceIndex, 3);
}

TEST_F(ProgramKeysGuiTest, ShiftF10OpensTheMenuOfTheWindowUnderThePointer)
{
    IPFrame* pointed = g_frames.front();
    wxMenu* opened = nullptr;
    for (IPFrame* frame : g_frames)
        frame->Bind(wxEVT_MENU_OPEN, [&, frame](wxMenuEvent& event) {
            event.Skip();
            if (!event.GetMenu() || event.GetMenu()->GetParent())
                return;
            opened = event.GetMenu();
            EXPECT_EQ(frame, pointed);
            wxTheApp->CallAfter([menu = event.GetMenu()] {
                gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu->m_menu));
            });
        });
    PointAt(pointed->GetRect().GetPosition() + wxPoint(50, 50));
    PressKey(InputList(), WXK_F10, wxMOD_SHIFT);
    EXPECT_NE(opened, nullptr) << "no menu";
}

} // namespace
