#include "app/ApplicationFrame.wx.h"
#include "app/ControlNames.h"
#include "app/Globals.wx.h"
#include "app/LicenseText.h"

#include <wx/mimetype.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <fstream>

namespace {

// The file's bytes as text: UTF-8 when they are, else one character per byte.
wxString DecodeText(const std::string& bytes)
{
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    if (text.empty() && !bytes.empty())
        text = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
    return text;
}

} // namespace

void ApplicationFrame::OnHelp(wxCommandEvent&)
{
    // The desktop's default application opens the page; the program does not wait.
    wxLaunchDefaultApplication(WorkingPath("help/IDH_PXW_MANAGER.HTM"));
}

void ApplicationFrame::OnLicense(wxCommandEvent&)
{
    auto* dialog = new wxDialog(this, wxID_ANY, "License Agreement", wxDefaultPosition,
                                wxSize(600, 700), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    dialog->SetBackgroundColour(wxColour(3, 29, 66));
    wxXmlResource::Get()->LoadPanel(dialog, "LicensePanel");

    // The toolkit's search from the main window does not descend into
    // dialogs, so the text control is looked up in the dialog itself.
    if (auto* text = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(XRCID(control::kEula)))) {
        text->Clear();
        std::ifstream in(WorkingPath("license/license.txt").fn_str(), std::ios::binary);
        if (in) {
            for (const std::string& piece : ReadLicensePieces(in))
                text->AppendText(DecodeText(piece));
        }
        text->ShowPosition(0); // open at the top, not where the last append left it
    }
    dialog->ShowModal();
    dialog->Destroy();
}
