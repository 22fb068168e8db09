#pragma once

#include <wx/string.h>

#include <string>

// The table keeps addresses as the bytes the file holds: UTF-8 for what the
// operator types or picks. Text that is not valid UTF-8 (a hand-edited file
// in an 8-bit encoding) is shown as Latin-1 instead of vanishing.
wxString AddressToWx(const std::string& address);
std::string AddressFromWx(const wxString& text);
