#include "sources/SetupPanel.wx.h"

#include "app/ControlNames.h"
#include "app/Globals.wx.h"
#include "base/EventLog.h"
#include "playback/panel/IPPanel.wx.h"
#include "sources/CredentialFields.h"
#include "sources/NamesFile.h"
#include "sources/SourceNames.h"
#include "sources/SourceIcons.h"
#include "sources/SourceTable.h"
#include "sources/SourcesFile.h"
#include "workspace/IPFrame.wx.h"

#include <wx/listctrl.h>

#include <algorithm>
#include <string>

namespace {

constexpr int kIconSize = 16;

// A fully transparent icon of the list's size. A bitmap made only from a
// size has undefined pixels, which the list would show as noise.
wxBitmap BlankIcon()
{
    wxImage blank(kIconSize, kIconSize, true);
    blank.InitAlpha();
    unsigned char* alpha = blank.GetAlpha();
    std::fill(alpha, alpha + kIconSize * kIconSize, wxIMAGE_ALPHA_TRANSPARENT);
    return wxBitmap(blank);
}

// An icon of the list's size; an unreadable file (already reported by the
// image loader) gives a blank one so that the indices keep their meaning.
wxBitmap ListIcon(const wxString& file)
{
    wxIcon icon(file, wxBITMAP_TYPE_ICO);
    if (!icon.IsOk())
        return BlankIcon();
    wxBitmap bitmap(icon);
    if (bitmap.GetWidth() != kIconSize || bitmap.GetHeight() != kIconSize) {
        wxImage image = bitmap.ConvertToImage();
        bitmap = wxBitmap(image.Rescale(kIconSize, kIconSize, wxIMAGE_QUALITY_HIGH));
    }
    return bitmap;
}

} // namespace

void CreateSourceIcons()
{
    const wxBitmap used = ListIcon("cam_on.ico");
    const wxBitmap free = ListIcon("cam_off.ico");
    // The list lives until the process ends; a second start in the same
    // process (the GUI tests) replaces the one whose list control is gone.
    delete g_sourceIcons;
    g_sourceIcons = new wxImageList(kIconSize, kIconSize, true, 1);
    g_sourceIcons->Add(used);
    g_sourceIcons->Add(free);
    if (auto* list = FindControl<wxListCtrl>(control::kInputList))
        list->SetImageList(g_sourceIcons, wxIMAGE_LIST_SMALL);
}

void FillInputList()
{
    auto* list = FindControl<wxListCtrl>(control::kInputList);
    if (!list)
        return;
    list->DeleteAllItems();
    for (int n = 0; n < kSourceCount; ++n)
        list->InsertItem(n, wxString::Format("Source %d", n), kFreeSourceIcon);
}

void LoadSourcesFile()
{
    if (!g_sourceTable)
        return;
    const std::vector<int> loaded = LoadSourcesFrom(SourcesFilePath(), *g_sourceTable);
    // Left in the file, as it was written: the row plays with it and shows
    // it masked, and its next Apply moves it to the credential store.
    for (int n : loaded) {
        const SourceEntry& row = (*g_sourceTable)[n];
        if (!SplitSourceAddress(row.type, row.address).credentials.password.empty())
            WriteProgramLog("source " + std::to_string(n) +
                            ": sources.pxw holds a password in its address; Apply the source "
                            "on the setup page to keep it in the credential store instead");
    }
    auto* list = FindControl<wxListCtrl>(control::kInputList);
    if (!list)
        return;
    for (int n : loaded) {
        if (n < list->GetItemCount())
            list->SetItemImage(n, kUsedSourceIcon);
    }
}

void LoadSourceNamesFile()
{
    if (!g_sourceTable)
        return;
    const NamesRead read = LoadSourceNamesFrom(SourceNamesFilePath(), g_sourceTable->names);
    for (const std::string& problem : read.problems)
        WriteProgramLog(problem);
    auto* list = FindControl<wxListCtrl>(control::kInputList);
    for (int n : read.named) {
        if (list && n < list->GetItemCount())
            list->SetItemText(n, wxString::FromUTF8(SourceListLabel(n)));
    }
}

void FillSourceTypeChoice()
{
    auto* choice = FindControl<wxChoice>(control::kSetupType);
    if (!choice)
        return;
    choice->Clear();
    for (int type = 0; type < kSourceTypeChoiceCount; ++type)
        choice->Append(SourceTypeCaption(type));
    choice->SetSelection(0);
}

void SaveSourcesFile()
{
    if (!g_sourceTable)
        return;
    const std::string path = SourcesFilePath();
    const std::string error = SaveSourcesTo(path, *g_sourceTable);
    if (!error.empty())
        wxLogError("Cannot save the sources to \"%s\": %s", wxString::FromUTF8(path),
                   wxString::FromUTF8(error));
}

void SaveSourceNamesFile()
{
    if (!g_sourceTable)
        return;
    const std::string path = SourceNamesFilePath();
    const std::string error = SaveSourceNamesTo(path, g_sourceTable->names);
    if (!error.empty())
        wxLogError("Cannot save the source names to \"%s\": %s", wxString::FromUTF8(path),
                   wxString::FromUTF8(error));
}

void ShowSourceName(int n)
{
    if (!IsSourceNumber(n))
        return;
    if (auto* list = FindControl<wxListCtrl>(control::kInputList); list && n < list->GetItemCount())
        list->SetItemText(n, wxString::FromUTF8(SourceListLabel(n)));
    for (IPPanel* panel : g_panels) {
        if (panel->m_sourceIndex == n)
            panel->RelabelTile();
    }
    for (IPFrame* frame : g_frames) {
        if (frame->m_panel && frame->m_panel->m_sourceIndex == n) {
            frame->m_panel->RelabelTile();
            frame->ShowSourceInTitle();
        }
    }
}
