// Restoring a preset: the stored windows replace the wall, provided the
// preset was saved in the current mode.

#include "app/ApplicationFrame.wx.h"
#include "app/Globals.wx.h"
#include "playback/IPPanel.wx.h"
#include "presets/PresetFile.h"
#include "presets/PresetPageSupport.wx.h"
#include "workspace/IPFrame.wx.h"
#include "workspace/LayoutWindows.wx.h"

namespace {

// A docked layout window at the stored rectangle, playing the stored source
// (a number that is not a used source leaves it black). A hand-edited file
// may hold a size of 0 or 100000: the rectangle is first brought within what
// the display can take.
IPFrame* OpenStoredWindow(const PresetWindow& stored)
{
    const PresetWindow window = ClampToWindowSystem(stored);
    auto* frame = new IPFrame("Layout Window", wxPoint(window.x, window.y),
                              wxSize(window.width, window.height));
    frame->Show();
    if (frame->m_panel)
        frame->m_panel->Play(window.source);
    return frame;
}

} // namespace

void ApplicationFrame::OnRestorePreset(wxCommandEvent&)
{
    const std::string path = SelectedPresetPath();
    if (path.empty())
        return;

    // The new windows open and start playing before the old ones close.
    FrameList restored;
    ReadPresetFile(path, [&restored](const PresetRecord& record) {
        if (record.kind == PresetRecordMode) {
            if (record.mode == g_pxwMode)
                return true;
            ShowPresetMessage("The preset was saved in a PXW mode that does not "
                              "match the current PXW mode.",
                              "Error", wxOK | wxICON_INFORMATION);
            return false;
        }
        restored.push_back(OpenStoredWindow(record.window));
        return true;
    });

    // A preset without a window record before a mode mismatch leaves the wall.
    if (restored.empty())
        return;
    CloseAllLayoutWindows();
    g_frames.splice(g_frames.end(), restored);
}
