#pragma once

// The bitmap reader as the demo uses it: failures are reported to the
// operator in the "Error" message box, parented to the main window.

#include <wx/string.h>

#include <optional>

#include "gldemo/BitmapReader.h"

// The operator's text for a reader failure; empty for BitmapError::None.
wxString BitmapErrorMessage(BitmapError error, const wxString& fileName);

// Reads `fileName` (relative to the working directory when bare). On failure
// shows the message modally and returns nothing.
// Thread contract: user-interface thread only (it may run a modal loop).
std::optional<BitmapRGB> LoadBitmapRGBReporting(const wxString& fileName);
