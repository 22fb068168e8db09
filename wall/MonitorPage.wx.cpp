#include "wall/MonitorPage.wx.h"

#include "app/ApplicationFrame.wx.h"
#include "app/ControlNames.h"
#include "app/Globals.wx.h"
#include "wall/MonitorArrangement.h"
#include "wall/WallStartup.wx.h"
#include "workspace/WallActions.h"

#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/statbmp.h>

namespace {

constexpr int kIconSize = 16;
constexpr int kOtherArrangementIcon = 0;
constexpr int kCurrentArrangementIcon = 1;

// An icon from the working directory; a missing file still takes its place
// in the image list, blank, so the indices stay right.
void AddIcon(wxImageList& images, const char* file)
{
    wxIcon icon(WorkingPath(file), wxBITMAP_TYPE_ICO);
    if (icon.IsOk()) {
        images.Add(icon);
        return;
    }
    wxImage blank(kIconSize, kIconSize);
    blank.SetMaskColour(0, 0, 0);
    images.Add(wxBitmap(blank));
}

void ShowResolution(wxTextCtrl* width, wxTextCtrl* height)
{
    if (width)
        width->SetValue(wxString::Format("%d", g_monitorWidth));
    if (height)
        height->SetValue(wxString::Format("%d", g_monitorHeight));
}

} // namespace

void ShowArrangementPreview(int32_t arrangement)
{
    if (!IsArrangement(arrangement))
        return;
    auto* preview = FindControl<wxStaticBitmap>(control::kMonitorPreview);
    if (!preview)
        return;
    wxBitmap picture(WorkingPath(ArrangementPreviewFile(arrangement)), wxBITMAP_TYPE_PNG);
    preview->SetBitmap(picture);
}

void FillMonitorList()
{
    auto* list = FindControl<wxListCtrl>(control::kMonitorList);
    if (list) {
        auto* images = new wxImageList(kIconSize, kIconSize, true, 2);
        AddIcon(*images, "monitor.ico");
        AddIcon(*images, "monitor_sel.ico");
        list->AssignImageList(images, wxIMAGE_LIST_SMALL); // the list owns it from here
        list->DeleteAllItems();
        for (int32_t code = 0; code < kArrangementCount; ++code)
            list->InsertItem(code, ArrangementCaption(code),
                             code == g_arrangement ? kCurrentArrangementIcon
                                                   : kOtherArrangementIcon);
    }
    ShowArrangementPreview(g_arrangement);
    ShowResolution(FindControl<wxTextCtrl>(control::kMonitorWidth),
                   FindControl<wxTextCtrl>(control::kMonitorHeight));
}

void ApplicationFrame::OnSetupMonitors(wxCommandEvent&)
{
    FillMonitorList();
    ShowPage(g_monitorPanel);
}

void ApplicationFrame::OnMonitorList(wxListEvent& event)
{
    ShowArrangementPreview(static_cast<int32_t>(event.GetIndex()));
}

void ApplicationFrame::OnMonitorApply(wxCommandEvent&)
{
    auto* widthField = FindControl<wxTextCtrl>(control::kMonitorWidth);
    auto* heightField = FindControl<wxTextCtrl>(control::kMonitorHeight);
    if (!widthField || !heightField)
        return;
    const auto resolution =
        ReadResolution(widthField->GetValue().utf8_string(), heightField->GetValue().utf8_string());
    if (!resolution) {
        wxMessageDialog(this, "The specified resolution is invalid.", "Error",
                        wxOK | wxICON_INFORMATION)
            .ShowModal();
        ShowResolution(widthField, heightField);
        return;
    }

    // The wall's monitors are the operator's to lay out anew.
    OperatorActedOnWall("a new arrangement of the monitors");
    auto* list = FindControl<wxListCtrl>(control::kMonitorList);
    const long selected = list ? list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
    if (selected >= 0 && IsArrangement(selected)) {
        if (g_arrangement < list->GetItemCount())
            list->SetItemImage(g_arrangement, kOtherArrangementIcon);
        list->SetItemImage(selected, kCurrentArrangementIcon);
        SetMonitorArrangement(static_cast<int32_t>(selected), resolution->width,
                              resolution->height);
    } else {
        SetMonitorArrangement(g_arrangement, resolution->width, resolution->height);
    }
    FillMonitorChoice();
}
