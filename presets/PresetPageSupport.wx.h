#pragma once

// Small pieces the preset page's handlers share.

#include <wx/wx.h>

#include <string>

// A name as the file system spells it (the toolkit's file-name encoding).
std::string ToFileName(const wxString& name);

// The path of the preset that the first selected row of ID_PRESET_LIST names;
// empty when the list is missing or no row is selected.
std::string SelectedPresetPath();

// A modal message box on the main window, as every message of the page is.
int ShowPresetMessage(const wxString& text, const wxString& caption, long style);

// `text` with the middle of every run of more than `longest` characters
// without a blank replaced by an ellipsis, so that a message box, which
// breaks lines only at blanks, stays narrower than the screen.
wxString ElideLongWords(const wxString& text, size_t longest);

// `text` cut to `longest` characters by an ellipsis in its middle; the start
// and the end stay, which is what tells names apart.
wxString ElideMiddle(const wxString& text, size_t longest);
