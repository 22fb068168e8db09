/*
 * Runs the file reader, then either hands its bitmap on or turns its error code into text for a
 * modal dialog, so callers need only test the optional.
 */
#include "gldemo/BitmapMessages.wx.h"

#include <wx/msgdlg.h>

#include "app/ApplicationFrame.wx.h"
#include "app/Globals.wx.h"

wxString BitmapErrorMessage(BitmapError error, const wxString& fileName)
{
    switch (error) {
    // Leaves the switch for the shared empty return below.
    case BitmapError::None:
        break;
    case BitmapError::CannotOpen:
        return wxString::Format("Failed to open DIB file %s.", fileName);
    case BitmapError::UnknownFormat:
        return "Unknown DIB file format.";
    case BitmapError::ConversionError:
        return "Image file conversion error.";
    case BitmapError::OutOfMemory:
        return "Out of memory.";
    }
    return wxString();
}

std::optional<BitmapRGB> LoadBitmapRGBReporting(const wxString& fileName)
{
    BitmapLoad load = LoadBitmapRGBFile(std::string(fileName.fn_str()));
    // A member is not moved implicitly on return; without std::move the pixel vector would be
    // copied.
    if (load.ok())
        return std::move(load.bitmap);
    wxMessageDialog(g_appFrame, BitmapErrorMessage(load.error, fileName), "Error",
                    wxOK | wxICON_INFORMATION)
        .ShowModal();
    return std::nullopt;
}
