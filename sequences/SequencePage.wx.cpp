// The sequences page: one editor for camera sequences and for tours of
// presets (the two radio buttons choose), a list of those saved, from which
// a sequence is dragged onto a panel, and the steps of the one being edited.

#include <wx/choice.h>
#include <wx/dir.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/ApplicationFrame.wx.h"
#include "app/ControlNames.h"
#include "app/Globals.wx.h"
#include "base/EventLog.h"
#include "base/LeadingInteger.h"
#include "presets/PresetFile.h"
#include "presets/PresetPageSupport.wx.h"
#include "sequences/NamedFiles.h"
#include "sequences/SequenceFile.h"
#include "sequences/TourFile.h"
#include "sequences/TourPlayer.wx.h"
#include "sources/SourceTable.h"
#include "workspace/DragDrop.wx.h"

namespace {

// One step as the editor holds it: a source for a sequence, a preset for
// a tour.
struct EditedStep {
    int32_t source = -1;
    std::string preset;
    int seconds = 10;
};

// What the page edits; the file is written only by Save.
struct Editor {
    // The page it belongs to: a page made anew (a second application object,
    // as tests start) starts with an empty editor.
    const wxWindow* page = nullptr;
    bool tours = false;
    std::string loaded; // the name of the file the steps came from
    std::vector<EditedStep> steps;
};

Editor g_editor;
// Set while the page selects a row itself: the list's selection event then
// loads nothing over the steps being edited.
bool g_selectingListed = false;

bool ToursChosen()
{
    auto* tours = FindControl<wxRadioButton>(control::kSequenceKindTours);
    return tours && tours->GetValue();
}

std::string Kind()
{
    return g_editor.tours ? "tour" : "sequence";
}

std::string Folder()
{
    return g_editor.tours ? TourDirectory() : SequenceDirectory();
}

const char* Extension()
{
    return g_editor.tours ? kTourExtension : kSequenceExtension;
}

int MinSeconds()
{
    return static_cast<int>(g_editor.tours ? kMinTourDwell.count() : kMinSequenceDwell.count());
}

// The sources as the source list names them, so the page says what the
// list says.
wxString SourceCaption(int32_t source)
{
    wxString caption = wxString::Format("Source %d", source);
    if (auto* list = FindControl<wxListCtrl>(control::kInputList)) {
        if (source >= 0 && source < list->GetItemCount())
            caption = list->GetItemText(source);
    }
    if (!IsUsedSource(g_sourceTable, source))
        caption += " (free)";
    return caption;
}

// The presets of the preset folder, sorted.
std::vector<std::string> PresetNames()
{
    std::vector<std::string> names;
    const wxString directory = WorkingPath("Presets");
    if (!wxDir::Exists(directory))
        return names;
    wxDir dir(directory);
    if (!dir.IsOpened())
        return names;
    wxString file;
    for (bool found = dir.GetFirst(&file, "*.preset", wxDIR_FILES | wxDIR_HIDDEN); found;
         found = dir.GetNext(&file)) {
        const std::string name = PresetLabel(file.utf8_string());
        if (IsTourPresetName(name))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

wxString StepCaption(const EditedStep& step)
{
    const wxString item =
        g_editor.tours ? wxString::FromUTF8(step.preset) : SourceCaption(step.source);
    return item + wxString::FromUTF8(" \xC2\xB7 ") + wxString::Format("%d s", step.seconds);
}

long SelectedRow(const char* name)
{
    auto* list = FindControl<wxListCtrl>(name);
    return list ? list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
}

void SelectRow(const char* name, long row)
{
    auto* list = FindControl<wxListCtrl>(name);
    if (list && row >= 0 && row < list->GetItemCount()) {
        list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        list->EnsureVisible(row);
    }
}

void ShowSteps(long select = -1)
{
    auto* list = FindControl<wxListCtrl>(control::kSequenceSteps);
    if (!list)
        return;
    list->DeleteAllItems();
    for (size_t i = 0; i < g_editor.steps.size(); ++i)
        list->InsertItem(static_cast<long>(i), StepCaption(g_editor.steps[i]));
    SelectRow(control::kSequenceSteps, select);
}

void FillItemChoice()
{
    auto* choice = FindControl<wxChoice>(control::kSequenceItem);
    if (!choice)
        return;
    const int chosen = choice->GetSelection();
    choice->Clear();
    if (g_editor.tours) {
        for (const std::string& name : PresetNames())
            choice->Append(wxString::FromUTF8(name));
    } else {
        for (int n = 0; n < kSourceCount; ++n)
            choice->Append(SourceCaption(n));
    }
    if (chosen >= 0 && static_cast<unsigned>(chosen) < choice->GetCount())
        choice->SetSelection(chosen);
    else if (choice->GetCount() > 0)
        choice->SetSelection(0);
}

void FillNameList(const std::string& select = {})
{
    auto* list = FindControl<wxListCtrl>(control::kSequenceList);
    if (!list)
        return;
    list->DeleteAllItems();
    std::vector<std::string> refused;
    const std::vector<std::string> names = ListNamedFiles(Folder(), Extension(), &refused);
    for (const std::string& name : refused)
        WriteProgramLog(std::string(g_editor.tours ? "Tours/" : "Sequences/") + name + Extension() +
                        " is not listed: its name has a space, a leading \".\" or a control "
                        "character");
    for (size_t i = 0; i < names.size(); ++i) {
        list->InsertItem(static_cast<long>(i), wxString::FromUTF8(names[i]));
        if (names[i] == select) {
            g_selectingListed = true;
            SelectRow(control::kSequenceList, static_cast<long>(i));
            g_selectingListed = false;
        }
    }
}

void ClearEditor()
{
    g_editor.loaded.clear();
    g_editor.steps.clear();
    if (auto* name = FindControl<wxTextCtrl>(control::kSequenceName))
        name->ChangeValue(wxEmptyString);
    ShowSteps();
}

void FillSequencePage()
{
    if (g_editor.page != g_sequencePanel) {
        g_editor = Editor{};
        g_editor.page = g_sequencePanel;
    }
    const bool tours = ToursChosen();
    if (tours != g_editor.tours) {
        g_editor.tours = tours;
        ClearEditor();
    }
    FillNameList(g_editor.loaded);
    FillItemChoice();
    ShowSteps(SelectedRow(control::kSequenceSteps));
}

// The step the item choice and the seconds field describe; false when the
// choice is empty (a tour without presets to choose).
bool StepFromFields(EditedStep& step)
{
    auto* choice = FindControl<wxChoice>(control::kSequenceItem);
    auto* dwell = FindControl<wxTextCtrl>(control::kSequenceDwell);
    if (!choice || !dwell || choice->GetSelection() == wxNOT_FOUND)
        return false;
    if (g_editor.tours)
        step.preset = choice->GetStringSelection().utf8_string();
    else
        step.source = choice->GetSelection();
    const int seconds = ParseLeadingInteger(dwell->GetValue().utf8_string());
    step.seconds = std::clamp(seconds, MinSeconds(), static_cast<int>(kMaxDwell.count()));
    // The field says what the step got.
    dwell->ChangeValue(wxString::Format("%d", step.seconds));
    return true;
}

void ShowStepInFields(const EditedStep& step)
{
    if (auto* choice = FindControl<wxChoice>(control::kSequenceItem)) {
        if (g_editor.tours)
            choice->SetStringSelection(wxString::FromUTF8(step.preset));
        else if (step.source >= 0 && static_cast<unsigned>(step.source) < choice->GetCount())
            choice->SetSelection(step.source);
    }
    if (auto* dwell = FindControl<wxTextCtrl>(control::kSequenceDwell))
        dwell->ChangeValue(wxString::Format("%d", step.seconds));
}

void LoadIntoEditor(const std::string& name)
{
    g_editor.steps.clear();
    g_editor.loaded = name;
    if (g_editor.tours) {
        const TourLoad load = LoadTour(TourDirectory(), name);
        for (const std::string& problem : load.parse.problems)
            WriteProgramLog(TourFileName(name) + " " + problem);
        for (const TourStep& step : load.parse.tour.steps)
            g_editor.steps.push_back(
                EditedStep{-1, step.preset, static_cast<int>(step.dwell.count())});
    } else {
        const SequenceLoad load = LoadSequence(SequenceDirectory(), name);
        for (const std::string& problem : load.parse.problems)
            WriteProgramLog(SequenceFileName(name) + " " + problem);
        for (const SequenceStep& step : load.parse.sequence.steps)
            g_editor.steps.push_back(
                EditedStep{step.source, {}, static_cast<int>(step.dwell.count())});
    }
    if (auto* field = FindControl<wxTextCtrl>(control::kSequenceName))
        field->ChangeValue(wxString::FromUTF8(name));
    ShowSteps();
}

std::string SaveEdited(const std::string& name)
{
    if (g_editor.tours) {
        Tour tour{name, {}};
        for (const EditedStep& step : g_editor.steps)
            tour.steps.push_back(TourStep{step.preset, std::chrono::seconds(step.seconds)});
        return SaveTour(TourDirectory(), tour);
    }
    TileSequence sequence{name, {}};
    for (const EditedStep& step : g_editor.steps)
        sequence.steps.push_back(SequenceStep{step.source, std::chrono::seconds(step.seconds)});
    return SaveSequence(SequenceDirectory(), sequence);
}

std::string ListedName(long row)
{
    auto* list = FindControl<wxListCtrl>(control::kSequenceList);
    if (!list || row < 0 || row >= list->GetItemCount())
        return {};
    return list->GetItemText(row).utf8_string();
}

bool Exists(const std::string& path)
{
    return !path.empty() && wxFileExists(wxString::FromUTF8(path));
}

} // namespace

void ApplicationFrame::OnSequenceTab(wxCommandEvent&)
{
    ShowPage(g_sequencePanel);
    FillSequencePage();
}

void ApplicationFrame::OnSequenceKind(wxCommandEvent&)
{
    FillSequencePage();
}

void ApplicationFrame::OnSequenceListSelected(wxListEvent& event)
{
    if (g_selectingListed)
        return;
    const std::string name = ListedName(event.GetIndex());
    if (!name.empty())
        LoadIntoEditor(name);
}

void ApplicationFrame::OnSequenceListBeginDrag(wxListEvent& event)
{
    // Tours are started on the preset page; only a sequence plays in a tile.
    if (!g_editor.tours)
        BeginSequenceDrag(ListedName(event.GetIndex()));
}

void ApplicationFrame::OnSequenceStepSelected(wxListEvent& event)
{
    const long row = event.GetIndex();
    if (row >= 0 && static_cast<size_t>(row) < g_editor.steps.size())
        ShowStepInFields(g_editor.steps[static_cast<size_t>(row)]);
}

void ApplicationFrame::OnSequenceAddStep(wxCommandEvent&)
{
    EditedStep step;
    if (!StepFromFields(step))
        return;
    const size_t limit = g_editor.tours ? kMaxTourSteps : kMaxSequenceSteps;
    if (g_editor.steps.size() >= limit) {
        ShowPresetMessage("A " + Kind() + " holds at most " + std::to_string(limit) + " steps.",
                          "Error", wxOK | wxICON_INFORMATION);
        return;
    }
    const long selected = SelectedRow(control::kSequenceSteps);
    const size_t at = selected < 0 ? g_editor.steps.size() : static_cast<size_t>(selected) + 1;
    g_editor.steps.insert(g_editor.steps.begin() + static_cast<long>(at), step);
    ShowSteps(static_cast<long>(at));
}

void ApplicationFrame::OnSequenceRemoveStep(wxCommandEvent&)
{
    const long selected = SelectedRow(control::kSequenceSteps);
    if (selected < 0 || static_cast<size_t>(selected) >= g_editor.steps.size())
        return;
    g_editor.steps.erase(g_editor.steps.begin() + selected);
    ShowSteps(std::min<long>(selected, static_cast<long>(g_editor.steps.size()) - 1));
}

void ApplicationFrame::OnSequenceSetStep(wxCommandEvent&)
{
    const long selected = SelectedRow(control::kSequenceSteps);
    EditedStep step;
    if (selected < 0 || static_cast<size_t>(selected) >= g_editor.steps.size() ||
        !StepFromFields(step))
        return;
    g_editor.steps[static_cast<size_t>(selected)] = step;
    ShowSteps(selected);
}

void ApplicationFrame::OnSequenceStepUp(wxCommandEvent&)
{
    const long selected = SelectedRow(control::kSequenceSteps);
    if (selected <= 0 || static_cast<size_t>(selected) >= g_editor.steps.size())
        return;
    std::swap(g_editor.steps[static_cast<size_t>(selected)],
              g_editor.steps[static_cast<size_t>(selected) - 1]);
    ShowSteps(selected - 1);
}

void ApplicationFrame::OnSequenceStepDown(wxCommandEvent&)
{
    const long selected = SelectedRow(control::kSequenceSteps);
    if (selected < 0 || static_cast<size_t>(selected) + 1 >= g_editor.steps.size())
        return;
    std::swap(g_editor.steps[static_cast<size_t>(selected)],
              g_editor.steps[static_cast<size_t>(selected) + 1]);
    ShowSteps(selected + 1);
}

void ApplicationFrame::OnSequenceSave(wxCommandEvent&)
{
    auto* field = FindControl<wxTextCtrl>(control::kSequenceName);
    if (!field)
        return;
    const std::string name = field->GetValue().utf8_string();
    const ItemNameCheck check = CheckItemName(name);
    if (check != ItemNameCheck::Ok) {
        ShowPresetMessage(ItemNameMessage(check, Kind()), "Error", wxOK | wxICON_INFORMATION);
        return;
    }
    if (g_editor.steps.empty()) {
        ShowPresetMessage("A " + Kind() + " needs at least one step.", "Error",
                          wxOK | wxICON_INFORMATION);
        return;
    }
    // Saving what was loaded replaces it; another one of the same name is
    // replaced only when the operator says so.
    if (name != g_editor.loaded && Exists(NamedFilePath(Folder(), name, Extension())) &&
        ShowPresetMessage("A " + Kind() + " of this name exists already. Replace it?", "Warning",
                          wxYES_NO | wxICON_QUESTION) != wxID_YES)
        return;
    const std::string error = SaveEdited(name);
    if (!error.empty()) {
        wxLogError("%s", wxString::FromUTF8("Cannot save the " + Kind() + " " + name + " (" +
                                            error + ")."));
        return;
    }
    WriteProgramLog(std::string(g_editor.tours ? TourFileName(name) : SequenceFileName(name)) +
                    " saved: " + std::to_string(g_editor.steps.size()) + " steps");
    g_editor.loaded = name;
    FillNameList(name);
    if (g_editor.tours)
        FillTourChoice();
}

void ApplicationFrame::OnSequenceDelete(wxCommandEvent&)
{
    auto* list = FindControl<wxListCtrl>(control::kSequenceList);
    const long row = SelectedRow(control::kSequenceList);
    if (!list || row < 0)
        return;
    const std::string name = list->GetItemText(row).utf8_string();
    if (ShowPresetMessage("Are you sure you want to delete this " + Kind() + "?", "Warning",
                          wxYES_NO | wxICON_QUESTION) != wxID_YES)
        return;
    if (g_editor.tours)
        RemoveTour(TourDirectory(), name);
    else
        RemoveSequence(SequenceDirectory(), name);
    if (name == g_editor.loaded)
        ClearEditor();
    FillNameList(g_editor.loaded);
    if (g_editor.tours)
        FillTourChoice();
}
