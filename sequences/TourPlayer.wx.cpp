#include "sequences/TourPlayer.wx.h"

#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <chrono>
#include <memory>
#include <vector>

#include "app/ApplicationFrame.wx.h"
#include "app/ControlNames.h"
#include "app/Globals.wx.h"
#include "base/EventLog.h"
#include "base/LogText.h"
#include "presets/PresetFile.h"
#include "presets/PresetRestore.wx.h"
#include "sequences/NamedFiles.h"
#include "sequences/TourFile.h"
#include "sequences/TourSchedule.h"
#include "workspace/WallActions.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often the tour looks whether its next preset is due.
constexpr int kTourTickMs = 250;

void ShowTourState(const std::string& text)
{
    if (auto* state = FindControl<wxStaticText>(control::kTourState))
        state->SetLabel(wxString::FromUTF8(text));
}

std::vector<TourSchedule::Dwell> DwellsOf(const Tour& tour)
{
    std::vector<TourSchedule::Dwell> dwells;
    for (const TourStep& step : tour.steps)
        dwells.push_back(std::max<TourSchedule::Dwell>(step.dwell, kMinTourDwell));
    return dwells;
}

class TourRun : public wxTimer {
  public:
    explicit TourRun(Tour tour) : m_tour(std::move(tour)), m_schedule(DwellsOf(m_tour)) {}

    void Begin()
    {
        m_schedule.Start(Clock::now());
        Start(kTourTickMs);
        Notify();
    }

    void Notify() override
    {
        if (m_restoring)
            return;
        const std::optional<size_t> due = m_schedule.Due(Clock::now());
        if (due)
            Restore(*due);
    }

    const std::string& Name() const { return m_tour.name; }

  private:
    // "lobby (2 of 3)"
    std::string StepText(size_t step) const
    {
        return LogField(m_tour.steps[step].preset) + " (" + std::to_string(step + 1) + " of " +
               std::to_string(m_tour.steps.size()) + ")";
    }

    void Restore(size_t step);
    void Ended(size_t step, std::optional<PresetRestoreOutcome> outcome);

    Tour m_tour;
    TourSchedule m_schedule;
    bool m_restoring = false;
};

std::unique_ptr<TourRun> g_tour;
// Tells a restore's end from one of a tour that was stopped meanwhile.
unsigned g_tourGeneration = 0;
// The listener that stops the tour at an operator's action; 0 for none.
int g_tourListener = 0;

void TourRun::Restore(size_t step)
{
    const std::string path = PresetFilePath(PresetDirectory(), m_tour.steps[step].preset);
    m_restoring = true;
    const unsigned generation = g_tourGeneration;
    PresetRestoreRequest request;
    request.quiet = true;
    request.done = [generation, step](PresetRestoreOutcome outcome) {
        if (g_tour && g_tourGeneration == generation)
            g_tour->Ended(step, outcome);
    };
    if (!RestorePresetFile(path, std::move(request)))
        Ended(step, std::nullopt);
}

void TourRun::Ended(size_t step, std::optional<PresetRestoreOutcome> outcome)
{
    m_restoring = false;
    const std::string what = "tour " + LogField(m_tour.name) + ": " + StepText(step);
    if (outcome == PresetRestoreOutcome::Restored) {
        m_schedule.Restored(Clock::now());
        WriteProgramLog(what + " restored");
        ShowTourState("Tour " + m_tour.name + ": " + m_tour.steps[step].preset + " (" +
                      std::to_string(step + 1) + "/" + std::to_string(m_tour.steps.size()) + ")");
        return;
    }
    const char* why = !outcome                                         ? "no such preset"
                      : *outcome == PresetRestoreOutcome::ModeMismatch ? "saved in another PXW mode"
                                                                       : "holds no window";
    WriteProgramLog(what + " skipped: " + why);
    switch (m_schedule.Failed(Clock::now())) {
    case TourSchedule::Next::TryNext:
        return;
    case TourSchedule::Next::Wait:
        WriteProgramLog("tour " + LogField(m_tour.name) +
                        ": no other preset of the tour can be restored; the wall stays");
        return;
    case TourSchedule::Next::GiveUp:
        break;
    }
    // Nothing of it ever showed: ends here (the caller's frame may still
    // be this object's, so it goes once the event loop has the hand).
    WriteProgramLog("tour " + LogField(m_tour.name) + ": none of its presets can be restored");
    if (g_appFrame)
        g_appFrame->CallAfter([] { StopTour("none of its presets can be restored"); });
}

std::string SelectedTourName()
{
    auto* choice = FindControl<wxChoice>(control::kTourList);
    if (!choice || choice->GetSelection() == wxNOT_FOUND)
        return {};
    return choice->GetString(choice->GetSelection()).utf8_string();
}

} // namespace

bool TourRunning()
{
    return g_tour != nullptr;
}

void StopTour(const std::string& why)
{
    if (!g_tour)
        return;
    const std::string name = g_tour->Name();
    g_tour->Stop();
    g_tour.reset();
    ++g_tourGeneration;
    RemoveWallActionListener(g_tourListener);
    g_tourListener = 0;
    WriteProgramLog("tour " + LogField(name) + " stopped: " + why);
    ShowTourState("Tour " + name + " stopped: " + why);
}

void FillTourChoice()
{
    auto* choice = FindControl<wxChoice>(control::kTourList);
    if (!choice)
        return;
    const wxString chosen = choice->GetStringSelection();
    choice->Clear();
    for (const std::string& name : ListNamedFiles(TourDirectory(), kTourExtension))
        choice->Append(wxString::FromUTF8(name));
    if (!chosen.empty())
        choice->SetStringSelection(chosen);
    if (choice->GetSelection() == wxNOT_FOUND && choice->GetCount() > 0)
        choice->SetSelection(0);
}

std::string StartTour(const std::string& name, const std::string& who)
{
    const TourLoad load = LoadTour(TourDirectory(), name);
    for (const std::string& problem : load.parse.problems)
        WriteProgramLog(TourFileName(name) + " " + problem);
    if (!load.found || load.parse.tour.steps.empty()) {
        WriteProgramLog(TourFileName(name) + ": " +
                        (load.found ? "the tour holds no preset" : "no such tour"));
        if (!load.found)
            return "no tour \"" + name + "\"";
        return "the tour \"" + name + "\" holds no preset";
    }
    StopTour("another tour starts");
    WriteProgramLog("tour " + LogField(name) + " starts (" + who +
                    "): " + std::to_string(load.parse.tour.steps.size()) + " presets");
    g_tour = std::make_unique<TourRun>(load.parse.tour);
    g_tourListener =
        AddWallActionListener([](const std::string& action, const WallArea*) { StopTour(action); });
    g_tour->Begin();
    return {};
}

void ApplicationFrame::OnTourStart(wxCommandEvent&)
{
    const std::string name = SelectedTourName();
    if (name.empty())
        return;
    if (!StartTour(name, "the preset page").empty()) {
        StopTour("another tour starts");
        ShowTourState("Tour " + name + ": no preset to show");
    }
}

void ApplicationFrame::OnTourStop(wxCommandEvent&)
{
    StopTour("Stop tour");
}
