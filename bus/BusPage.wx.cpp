// The bus's page: where the operator says which broker to reach, under which
// names, as whom and how securely. Apply keeps the settings at once (the
// password in the secret store, never in the settings file) and connects
// with them.

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/ApplicationFrame.wx.h"
#include "app/ControlNames.h"
#include "app/Globals.wx.h"
#include "app/Settings.wx.h"
#include "base/EventLog.h"
#include "bus/Bus.wx.h"
#include "bus/BusNames.h"
#include "sources/SecretStore.h"
#include "sources/SourceCredentials.h"

namespace {

std::string FieldText(const char* id)
{
    auto* field = FindControl<wxTextCtrl>(id);
    return field ? field->GetValue().utf8_string() : std::string();
}

void SetField(const char* id, const std::string& text)
{
    if (auto* field = FindControl<wxTextCtrl>(id))
        field->ChangeValue(wxString::FromUTF8(text));
}

void SayOnPage(const wxString& text)
{
    if (auto* message = FindControl<wxStaticText>(control::kBusMessage)) {
        message->SetLabel(text);
        message->Wrap(189);
    }
}

BusSettings SettingsOnPage()
{
    BusSettings bus;
    bus.broker = FieldText(control::kBusBroker);
    bus.wall = FieldText(control::kBusWall);
    bus.node = FieldText(control::kBusNode);
    bus.user = FieldText(control::kBusUser);
    bus.caFile = FieldText(control::kBusCa);
    auto* tls = FindControl<wxCheckBox>(control::kBusTls);
    bus.tls = tls && tls->GetValue();
    auto* role = FindControl<wxChoice>(control::kBusRole);
    bus.role = role && role->GetSelection() == 1 ? WallRole::Node : WallRole::Console;
    return bus;
}

// Keeps the password typed (an empty field keeps the one kept, an empty
// user removes it); false with `error` when the store failed.
bool KeepPassword(const BusSettings& bus, std::string& error)
{
    const std::string password = FieldText(control::kBusPassword);
    if (bus.user.empty())
        return ProgramCredentials().Remove(kBusSecretKey, error);
    if (password.empty())
        return true;
    return ProgramCredentials().Set(kBusSecretKey, bus.broker, {bus.user, password}, error);
}

} // namespace

void ApplicationFrame::OnMonitorBus(wxCommandEvent&)
{
    const BusSettings bus = PxwSettings().Bus();
    SetField(control::kBusBroker, bus.broker);
    SetField(control::kBusWall, bus.wall);
    SetField(control::kBusNode, bus.node);
    SetField(control::kBusUser, bus.user);
    SetField(control::kBusPassword, "");
    SetField(control::kBusCa, bus.caFile);
    // What an empty name stands for.
    if (auto* wall = FindControl<wxTextCtrl>(control::kBusWall))
        wall->SetHint(kDefaultWallName);
    if (auto* node = FindControl<wxTextCtrl>(control::kBusNode))
        node->SetHint(wxString::FromUTF8(DefaultNodeName()));
    if (auto* tls = FindControl<wxCheckBox>(control::kBusTls))
        tls->SetValue(bus.tls);
    if (auto* role = FindControl<wxChoice>(control::kBusRole))
        role->SetSelection(bus.role == WallRole::Node ? 1 : 0);
    SayOnPage(BusRunning() ? wxString::FromUTF8(BusStateText()) : wxString("The bus is off."));
    ShowPage(g_busPanel);
}

void ApplicationFrame::OnBusDone(wxCommandEvent&)
{
    ShowPage(g_setupPanel);
}

void ApplicationFrame::OnBusCaBrowse(wxCommandEvent&)
{
    wxFileDialog dialog(this, "CA file", "", "",
                        "Certificates (*.crt;*.pem)|*.crt;*.pem|All files|*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK)
        SetField(control::kBusCa, dialog.GetPath().utf8_string());
}

void ApplicationFrame::OnBusApply(wxCommandEvent&)
{
    const BusSettings bus = SettingsOnPage();
    const std::string problem = CheckBusSettings(bus);
    if (!problem.empty()) {
        SayOnPage(wxString::FromUTF8("Not applied: " + problem + "."));
        return;
    }
    std::string error;
    if (!KeepPassword(bus, error)) {
        WriteProgramLog("bus: the password was not kept: " + error);
        SayOnPage(wxString::FromUTF8("Not applied: the password was not kept (" + error + ")."));
        return;
    }
    SetField(control::kBusPassword, "");
    PxwSettings stored;
    // The role decides which windows the program opens, so it is taken at
    // the next start, never under the operator's hands.
    const bool roleChanged = stored.Bus().role != bus.role;
    stored.SetBus(bus);
    stored.Save();
    WriteProgramLog(bus.On() ? "bus: the operator applied new settings"
                             : "bus: the operator turned the bus off");
    StartBus(bus);
    wxString said =
        bus.On() ? wxString("Applied; connecting.") : wxString("Applied; the bus is off.");
    if (roleChanged)
        said += wxString::Format(" The program starts as a %s next time.", WallRoleWord(bus.role));
    SayOnPage(said);
}
