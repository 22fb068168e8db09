#include "workspace/ProgramKeys.wx.h"

#include <wx/combobox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/xrc/xmlres.h>

#include "app/ApplicationFrame.wx.h"
#include "app/ControlNames.h"
#include "app/Globals.wx.h"
#include "gldemo/DemoCanvas.wx.h"
#include "gldemo/DemoControls.h"
#include "playback/panel/IPPanel.wx.h"
#include "workspace/FullScreen.wx.h"
#include "workspace/IPFrame.wx.h"
#include "workspace/IPMenu.wx.h"
#include "workspace/PointerTarget.wx.h"
#include "workspace/ProgramKeys.h"

static_assert(WXK_ESCAPE == kKeyEscape && WXK_F1 == kKeyF1Code && WXK_F10 == kKeyF10 &&
                  WXK_MENU == kKeyMenu && WXK_WINDOWS_MENU == kKeyWindowsMenu,
              "the key table's codes are the toolkit's");

namespace {

bool IsTextEntry(const wxWindow* window)
{
    return dynamic_cast<const wxTextCtrl*>(window) || dynamic_cast<const wxComboBox*>(window) ||
           dynamic_cast<const wxSpinCtrl*>(window);
}

KeyMoment MomentOf(const wxKeyEvent& event)
{
    KeyMoment moment;
    const wxWindow* focus = wxWindow::FindFocus();
    moment.typing = IsTextEntry(focus);
    moment.demoKey = dynamic_cast<const wxGLCanvasSubClass*>(focus) &&
                     DemoKeyEffectFor(event.GetKeyCode()).field != DemoField::None;
    moment.fullScreen = AnyFullScreen();
    return moment;
}

// The wall window of the tile under the pointer, or null.
IPFrame* WallWindowUnderPointer()
{
    IPPanel* panel = PanelUnderPointer();
    auto* window = panel ? dynamic_cast<IPFrame*>(panel->GetParent()) : nullptr;
    return window && std::find(g_frames.begin(), g_frames.end(), window) != g_frames.end()
               ? window
               : nullptr;
}

// Runs a context-menu command on the wall window under the pointer; false
// (the key goes on) when there is none.
bool CommandUnderPointer(int command)
{
    IPFrame* window = WallWindowUnderPointer();
    if (!window)
        return false;
    RunWindowCommand(*window, command);
    return true;
}

// True when the key was taken.
bool Perform(ProgramKey key)
{
    switch (key) {
    case ProgramKey::None:
        return false;
    case ProgramKey::Help:
        // As the Help button does.
        if (g_appFrame) {
            wxCommandEvent click(wxEVT_BUTTON, XRCID(control::kHelp));
            click.SetEventObject(g_appFrame);
            g_appFrame->GetEventHandler()->ProcessEvent(click);
        }
        return true;
    case ProgramKey::Quit:
        // As the program's exit command, once this key's handling is over:
        // the close ends the window the key came from too.
        if (g_appFrame)
            wxQueueEvent(g_appFrame, new wxCommandEvent(wxEVT_MENU, wxID_EXIT));
        return true;
    case ProgramKey::LeaveFullScreen:
        return LeaveEveryFullScreen();
    case ProgramKey::FullScreen:
        if (IPPanel* panel = PanelUnderPointer()) {
            ToggleFullScreenOf(*panel);
            return true;
        }
        return false;
    case ProgramKey::FloatDock:
        return CommandUnderPointer(MenuFloatDock);
    case ProgramKey::Undo:
        return CommandUnderPointer(MenuUndo);
    case ProgramKey::Stop:
        return CommandUnderPointer(MenuStop);
    case ProgramKey::ContextMenu:
        if (IPFrame* window = WallWindowUnderPointer()) {
            window->ShowContextMenu();
            return true;
        }
        return false;
    }
    return false;
}

void OnProgramKey(wxKeyEvent& event)
{
    KeyStroke stroke;
    stroke.code = event.GetKeyCode();
    stroke.ctrl = event.ControlDown();
    stroke.shift = event.ShiftDown();
    stroke.alt = event.AltDown();
    if (!Perform(ProgramKeyFor(stroke, MomentOf(event))))
        event.Skip();
}

} // namespace

void InstallProgramKeys(wxTopLevelWindow& window)
{
    window.Bind(wxEVT_CHAR_HOOK, &OnProgramKey);
}
