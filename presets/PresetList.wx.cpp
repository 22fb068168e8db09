#include "presets/PresetList.wx.h"

#include <wx/dir.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include "app/ControlNames.h"
#include "app/Globals.wx.h"
#include "presets/PresetFile.h"

namespace {

// The one image of the list, scaled when the icon file holds another size so
// that the 16 x 16 list accepts it.
wxBitmap PresetImage()
{
    wxIcon icon("preset.ico", wxBITMAP_TYPE_ICO);
    if (!icon.IsOk())
        return wxBitmap();
    wxBitmap bitmap(icon);
    if (bitmap.GetWidth() != 16 || bitmap.GetHeight() != 16)
        bitmap = wxBitmap(bitmap.ConvertToImage().Rescale(16, 16, wxIMAGE_QUALITY_HIGH));
    return bitmap;
}

} // namespace

void FillPresetList()
{
    auto* list = FindControl<wxListCtrl>(control::kPresetList);
    if (!list)
        return;
    list->DeleteAllItems();

    auto* images = new wxImageList(16, 16, true, 1);
    const wxBitmap image = PresetImage();
    if (image.IsOk())
        images->Add(image);
    list->AssignImageList(images, wxIMAGE_LIST_SMALL);

    // A missing folder is an empty list, without a message.
    const wxString directory = WorkingPath("Presets");
    if (!wxDir::Exists(directory))
        return;
    wxDir dir(directory);
    if (!dir.IsOpened())
        return;
    // Hidden files are included: a preset named "." or ".." is the file
    // "..preset" or "...preset", and must be listed like any other.
    wxString name;
    long row = 0;
    for (bool found = dir.GetFirst(&name, "*.preset", wxDIR_FILES | wxDIR_HIDDEN); found;
         found = dir.GetNext(&name)) {
        list->InsertItem(row, wxString(PresetLabel(name.fn_str().data()).c_str(), *wxConvFileName),
                         0);
        ++row;
    }
}
