#include "sources/AddressText.wx.h"

#include <wx/strconv.h>

wxString AddressToWx(const std::string& address)
{
    if (address.empty())
        return wxString();
    wxString text(address.data(), wxConvUTF8, address.size());
    if (text.empty())
        text = wxString(address.data(), wxConvISO8859_1, address.size());
    return text;
}

std::string AddressFromWx(const wxString& text)
{
    return text.utf8_string();
}
