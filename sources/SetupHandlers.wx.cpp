// Handlers of the source setup page: the input list, the type choice, the
// address and channel fields, Browse, Apply, Remove and the frame-rate box.
// Controls are found at each use; a control the layout lacks skips its step.

#include "app/ApplicationFrame.wx.h"
#include "app/ControlNames.h"
#include "app/Globals.wx.h"
#include "base/EventLog.h"
#include "base/LeadingInteger.h"
#include "playback/panel/IPPanel.wx.h"
#include "sources/AddressText.wx.h"
#include "sources/CredentialFields.h"
#include "sources/SetupPanel.wx.h"
#include "sources/SourceCredentials.h"
#include "sources/SourceIcons.h"
#include "sources/SourceNames.h"
#include "sources/SourceTable.h"
#include "workspace/IPFrame.wx.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/listctrl.h>

#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr const char* kDemoAddress = "Ostrel OpenGL demo";

void EnableControl(const char* name, bool enable)
{
    if (auto* control = FindControl<wxWindow>(name))
        control->Enable(enable);
}

// Text set from code sends no event, so no handler runs for it.
void SetFieldText(const char* name, const wxString& text)
{
    if (auto* field = FindControl<wxTextCtrl>(name))
        field->ChangeValue(text);
}

wxString FieldText(const char* name)
{
    auto* field = FindControl<wxTextCtrl>(name);
    return field ? field->GetValue() : wxString();
}

// The type choice's entry for `type`; a code without an entry (18, or any
// other from a hand-edited file) leaves no entry selected.
void ShowType(int32_t type)
{
    auto* choice = FindControl<wxChoice>(control::kSetupType);
    if (!choice)
        return;
    const bool listed = type >= 0 && static_cast<unsigned>(type) < choice->GetCount();
    choice->SetSelection(listed ? type : wxNOT_FOUND);
}

// The row Apply and Remove act on: the first selected row of the input
// list, or -1.
int SelectedSource()
{
    auto* list = FindControl<wxListCtrl>(control::kInputList);
    if (!list || !g_sourceTable)
        return -1;
    const long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    return IsSourceNumber(row) ? static_cast<int>(row) : -1;
}

void SetRowIcon(int n, int image)
{
    if (auto* list = FindControl<wxListCtrl>(control::kInputList))
        list->SetItemImage(n, image);
}

// What the password field shows for a kept password: the password itself
// never reaches the page. Left as it is, the kept password stays.
const wxString kKeptPasswordPlaceholder(wxUniChar(0x25CF), 8);

// The credentials a row plays with: those in the store, else those still
// inside its address (a sources file written before they were kept apart).
Credentials KeptCredentials(int n, const SourceEntry& row)
{
    if (!TypeTakesCredentialFields(row.type) && !IsNetworkUrl(row.address))
        return Credentials();
    const Credentials stored = ProgramCredentials().For(n);
    return stored.Empty() ? ShownAddress(row).credentials : stored;
}

void ShowCredentials(const Credentials& credentials, bool enable)
{
    SetFieldText(control::kSetupUser, enable ? wxString::FromUTF8(credentials.user) : wxString());
    SetFieldText(control::kSetupPassword,
                 enable && !credentials.password.empty() ? kKeptPasswordPlaceholder : wxString());
    EnableControl(control::kSetupUser, enable);
    EnableControl(control::kSetupPassword, enable);
}

// An address that would end its line in the sources file early and start
// lines of its own.
bool HasLineBreak(const wxString& text)
{
    return text.find_first_of("\r\n") != wxString::npos;
}

// Keeps `name` (a checked one, empty for none) as source n's name: the
// names file is rewritten and every place that shows the source shows it.
// Nothing happens when the name stays as it was.
void KeepSourceName(int n, const std::string& name)
{
    std::string& kept = g_sourceTable->names[n];
    if (kept == name)
        return;
    const std::string previous = std::exchange(kept, name);
    SaveSourceNamesFile();
    ShowSourceName(n);
    if (name.empty())
        WriteProgramLog("source " + std::to_string(n) + ": the name \"" + previous +
                        "\" is removed");
    else
        WriteProgramLog("source " + std::to_string(n) + " is named \"" + name + "\"");
}

} // namespace

void ApplicationFrame::OnInputListSelected(wxListEvent& event)
{
    const long n = event.GetIndex();
    if (!g_sourceTable || !IsSourceNumber(n))
        return;
    const SourceEntry& row = (*g_sourceTable)[static_cast<int>(n)];
    // A free row shows a name too: one the names file gives it stays until
    // the operator changes it.
    SetFieldText(control::kSetupName, wxString::FromUTF8(SourceName(n)));
    if (row.used == 0) {
        SetFieldText(control::kSetupIp, wxString());
        SetFieldText(control::kSetupChannel, wxString());
        ShowType(SourceTypeNone);
        ShowCredentials(Credentials(), true);
        return;
    }
    ShowType(row.type);
    // An address that still holds a user and password shows without them;
    // they go to the fields below it.
    SetFieldText(control::kSetupIp, AddressToWx(ShownAddress(row).address));
    ShowCredentials(KeptCredentials(static_cast<int>(n), row), TypeTakesCredentialFields(row.type));
    SetFieldText(control::kSetupChannel, wxString::Format("%d", row.channel));
    EnableControl(control::kSetupIp, row.type != SourceTypeOpenGLDemo);
    EnableControl(control::kSetupFile, true);
}

void ApplicationFrame::OnSetupType(wxCommandEvent&)
{
    auto* choice = FindControl<wxChoice>(control::kSetupType);
    if (!choice)
        return;
    const int type = choice->GetSelection();

    EnableControl(control::kSetupChannel, true);
    SetFieldText(control::kSetupIp, wxString());
    if (!TypeTakesCredentialFields(type))
        ShowCredentials(Credentials(), false);
    else {
        EnableControl(control::kSetupUser, true);
        EnableControl(control::kSetupPassword, true);
    }
    if (type == SourceTypeLocalFile) {
        EnableControl(control::kSetupFile, true);
        EnableControl(control::kSetupChannel, false);
        EnableControl(control::kSetupIp, true);
        return;
    }
    EnableControl(control::kSetupFile, false);
    if (type == SourceTypeOpenGLDemo) {
        SetFieldText(control::kSetupIp, kDemoAddress);
        EnableControl(control::kSetupIp, false);
        EnableControl(control::kSetupChannel, false);
        return;
    }
    EnableControl(control::kSetupIp, true);
}

void ApplicationFrame::OnSetupFile(wxCommandEvent&)
{
    wxFileDialog dialog(this, "Browse...", wxEmptyString, wxEmptyString,
                        wxFileSelectorDefaultWildcardStr, wxFD_OPEN, wxDefaultPosition,
                        wxDefaultSize, "filedlg");
    // The GTK port names every file dialog itself, ignoring the argument.
    dialog.SetName("filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return;
    // The folder is taken from the chosen path: GTK's current folder is the
    // one on display, which is not the file's when the operator typed a path.
    // A dialog closed without ever being shown has no chosen path; its folder
    // and name are then the ones it was given.
    const wxString path = dialog.GetPath();
    if (path.empty()) {
        SetFieldText(control::kSetupIp, dialog.GetDirectory() + "/" + dialog.GetFilename());
        return;
    }
    const wxFileName chosen(path);
    SetFieldText(control::kSetupIp, chosen.GetPath() + "/" + chosen.GetFullName());
}

void ApplicationFrame::OnSetupApply(wxCommandEvent&)
{
    const int n = SelectedSource();
    if (n < 0)
        return;
    const wxString address = FieldText(control::kSetupIp);
    if (address.empty() || HasLineBreak(address))
        return;

    SourceEntry& row = (*g_sourceTable)[n];
    // With no entry selected (a row of a type the choice does not list is
    // shown), the row keeps its type rather than becoming a code of none.
    auto* choice = FindControl<wxChoice>(control::kSetupType);
    const int32_t type =
        choice && choice->GetSelection() != wxNOT_FOUND ? choice->GetSelection() : row.type;
    // An address the operator left as it was shown keeps the row's bytes: one
    // loaded in another 8-bit encoding is shown as Latin-1, and storing that
    // text as UTF-8 would change the path it names.
    const AddressCredentials shown = ShownAddress(row);
    const std::string typed =
        address == AddressToWx(shown.address) ? shown.address : AddressFromWx(address);
    const wxString passwordField = FieldText(control::kSetupPassword);
    const std::optional<std::string> typedPassword =
        passwordField == kKeptPasswordPlaceholder
            ? std::nullopt
            : std::optional<std::string>(passwordField.ToStdString(wxConvUTF8));
    const AddressCredentials applied =
        CredentialsToApply(type, typed, FieldText(control::kSetupUser).ToStdString(wxConvUTF8),
                           typedPassword, KeptCredentials(n, row));
    // The secret goes to its store first: should the store fail, the row
    // stays as it was rather than losing the password or writing it into
    // the sources file.
    std::string error;
    if (!ProgramCredentials().Set(n, applied.address, applied.credentials, error)) {
        WriteProgramLog("source " + std::to_string(n) + " not applied: its credentials " +
                        "cannot be kept: " + error);
        return;
    }
    if (applied.address != row.address)
        row.address = applied.address;
    row.type = type;
    row.used = 1;
    // Read even while the field is disabled (file and demo rows).
    row.channel = ParseLeadingInteger(AddressFromWx(FieldText(control::kSetupChannel)));

    SetRowIcon(n, kUsedSourceIcon);
    SaveSourcesFile();
    // A layout without the field keeps the names as they are.
    if (FindControl<wxTextCtrl>(control::kSetupName)) {
        const wxString typedName = FieldText(control::kSetupName);
        const std::string name = TypedSourceName(typedName.utf8_string());
        KeepSourceName(n, name);
        // The field shows the name as it is kept (white space around it
        // gone, control characters written out).
        if (wxString::FromUTF8(name) != typedName)
            SetFieldText(control::kSetupName, wxString::FromUTF8(name));
    }
    // A user and password typed into the address leave it: the fields show
    // them apart, the password hidden, as selecting the row would.
    if (applied.address != typed) {
        SetFieldText(control::kSetupIp, AddressToWx(applied.address));
        ShowCredentials(applied.credentials, TypeTakesCredentialFields(type));
    }
}

void ApplicationFrame::OnSetupRemove(wxCommandEvent&)
{
    const int n = SelectedSource();
    if (n < 0)
        return;
    // Only `used` changes: a worker still reading the row sees its old values.
    (*g_sourceTable)[n].used = 0;
    SetRowIcon(n, kFreeSourceIcon);
    SetFieldText(control::kSetupIp, wxString());
    ShowType(SourceTypeNone);
    std::string error;
    if (!ProgramCredentials().Remove(n, error))
        WriteProgramLog("the credentials of source " + std::to_string(n) +
                        " cannot be removed: " + error);
    ShowCredentials(Credentials(), true);

    // The wall stops showing the source (a window of a sequence moves on
    // to its next step); workspace panels keep playing it.
    const std::vector<IPFrame*> frames(g_frames.begin(), g_frames.end());
    for (IPFrame* frame : frames) {
        if (frame->m_panel)
            frame->m_panel->SourceRemoved(n);
    }
    SaveSourcesFile();
    // The name goes with the source: a camera configured on this row later
    // is another camera, and must not show up under this one's name.
    KeepSourceName(n, std::string());
    SetFieldText(control::kSetupName, wxString());
}

void ApplicationFrame::OnFrameRate(wxCommandEvent&)
{
    // The box would switch a frame-rate limit of the device source on (5 and
    // 30) and off, but no device source offers such a switch, so it has no
    // effect by design.
}
