#include "presets/PresetPageSupport.wx.h"

#include <wx/listctrl.h>

#include "app/ApplicationFrame.wx.h"
#include "app/ControlNames.h"
#include "app/Globals.wx.h"
#include "presets/PresetFile.h"

std::string ToFileName(const wxString& name)
{
    const wxCharBuffer bytes = name.mb_str(*wxConvFileName);
    if (bytes.length() == 0 && !name.empty())
        return name.utf8_string(); // not representable: keep the name rather than lose it
    return std::string(bytes.data(), bytes.length());
}

std::string SelectedPresetPath()
{
    auto* list = FindControl<wxListCtrl>(control::kPresetList);
    if (!list)
        return {};
    const long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0)
        return {};
    return PresetFilePath(PresetDirectory(), ToFileName(list->GetItemText(row)));
}

int ShowPresetMessage(const wxString& text, const wxString& caption, long style)
{
    return wxMessageDialog(g_appFrame, text, caption, style).ShowModal();
}

wxString ElideMiddle(const wxString& text, size_t longest)
{
    if (text.length() <= longest || longest < 3)
        return text;
    const size_t head = (longest - 1) / 2;
    const size_t tail = longest - 1 - head;
    return text.Left(head) + wxUniChar(0x2026) + text.Right(tail);
}

wxString ElideLongWords(const wxString& text, size_t longest)
{
    wxString fitted;
    wxString word;
    for (const wxUniChar c : text) {
        if (c == ' ' || c == '\n' || c == '\t') {
            fitted += ElideMiddle(word, longest) + c;
            word.clear();
        } else {
            word += c;
        }
    }
    return fitted + ElideMiddle(word, longest);
}
