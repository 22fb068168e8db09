// Adding and deleting presets, and the three exclusive radio buttons of the
// preset page.

#include <wx/listctrl.h>

#include <cstdio>
#include <vector>

#include "app/ApplicationFrame.wx.h"
#include "app/ControlNames.h"
#include "app/Globals.wx.h"
#include "playback/panel/IPPanel.wx.h"
#include "presets/PresetFile.h"
#include "presets/PresetList.wx.h"
#include "presets/PresetPageSupport.wx.h"
#include "presets/PresetSequences.h"
#include "presets/PresetWall.h"
#include "workspace/IPFrame.wx.h"

namespace {

// Every layout window in list order, with its outer rectangle: a floating
// window keeps its caption and border in the saved size, and a window shown
// full screen is saved where it stands on the wall.
std::vector<PresetWindow> WallWindows()
{
    std::vector<PresetWindow> windows;
    for (IPFrame* frame : g_frames) {
        const wxRect rect = frame->WallRect();
        const int32_t source = frame->m_panel ? frame->m_panel->m_sourceIndex : -1;
        windows.push_back(PresetWindow{source, rect.x, rect.y, rect.width, rect.height});
    }
    return windows;
}

// The windows of g_frames that play a sequence, by their place in the list.
PresetSequences WallSequences()
{
    PresetSequences sequences;
    size_t index = 0;
    for (IPFrame* frame : g_frames) {
        if (frame->m_panel && frame->m_panel->Sequence())
            sequences[index] =
                PresetSequence{frame->m_panel->Sequence()->name, frame->m_panel->SequenceStep(),
                               frame->m_panel->SequencePaused()};
        ++index;
    }
    return sequences;
}

// The toolkit's log shows the report in a message box, which breaks lines only
// at blanks: a name of some hundred characters would make it wider than the
// screen, so the name is shown shortened in its middle, as is any other
// unbroken run of text that is still too long (a deep folder).
void ReportPresetNotCreated(const wxString& name, const std::string& path, const std::string& error)
{
    constexpr size_t kShownName = 40;
    constexpr size_t kShownWord = 100;
    wxString message = wxString::Format("Cannot create the preset file '%s' (%s).",
                                        wxString::FromUTF8(path), wxString::FromUTF8(error));
    const wxString shownName = ElideMiddle(name, kShownName);
    if (shownName != name)
        message.Replace(name, shownName);
    wxLogError("%s", ElideLongWords(message, kShownWord));
}

void SetRadioOff(const char* name)
{
    if (auto* radio = FindControl<wxRadioButton>(name))
        radio->SetValue(false);
}

} // namespace

void ApplicationFrame::OnAddPreset(wxCommandEvent&)
{
    auto* nameField = FindControl<wxTextCtrl>(control::kPresetName);
    if (!nameField)
        return;
    const std::string name = ToFileName(nameField->GetValue());
    const std::string directory = PresetDirectory();

    const PresetNameCheck check = CheckPresetName(directory, name);
    if (check != PresetNameCheck::Ok) {
        ShowPresetMessage(PresetNameMessage(check), "Error", wxOK | wxICON_INFORMATION);
        return;
    }

    // The checks leave no way out of the folder: "/" is refused, and "." or
    // ".." only become the files "..preset" and "...preset" inside it.
    const std::string path = PresetFilePath(directory, name);
    // The sequences first: the preset's own file makes the preset, and a
    // file beside it that was left over from a preset of the same name
    // deleted by hand goes.
    std::string error = SavePresetSequences(path, WallSequences());
    if (error.empty()) {
        const PresetWallKeeper& keeper = CurrentPresetWallKeeper();
        error = SavePresetWall(path, keeper.save ? keeper.save() : std::nullopt);
    }
    if (error.empty())
        error = WritePresetFile(path, FormatPreset(g_pxwMode, WallWindows()));
    if (!error.empty()) {
        ReportPresetNotCreated(nameField->GetValue(), path, error);
        return;
    }

    ShowPresetMessage("Preset has been successfully added.", "Add Preset",
                      wxOK | wxICON_INFORMATION);
    nameField->ChangeValue(wxEmptyString);
    FillPresetList();
}

void ApplicationFrame::OnDeletePreset(wxCommandEvent&)
{
    const std::string path = SelectedPresetPath();
    if (path.empty())
        return;
    if (ShowPresetMessage("Are you sure you want to delete this Preset?", "Warning",
                          wxYES_NO | wxICON_QUESTION) == wxID_YES) {
        std::remove(path.c_str()); // a preset that is already gone needs no message
        RemovePresetSequences(path);
        RemovePresetWall(path);
    }
    FillPresetList();
}

void ApplicationFrame::OnPresetAll(wxCommandEvent&)
{
    SetRadioOff(control::kPresetCamera);
    SetRadioOff(control::kPresetWindow);
}

void ApplicationFrame::OnPresetCamera(wxCommandEvent&)
{
    SetRadioOff(control::kPresetAll);
    SetRadioOff(control::kPresetWindow);
}

void ApplicationFrame::OnPresetWindow(wxCommandEvent&)
{
    SetRadioOff(control::kPresetAll);
    SetRadioOff(control::kPresetCamera);
}
