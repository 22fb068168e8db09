// Restoring a preset: the stored windows replace the wall, provided the
// preset was saved in the current mode.
//
// A restore runs over many turns of the event loop, opening windows for a
// short while in each, so that the user interface, the tiles and a
// termination signal are served meanwhile however long the file is. The
// operator may restore again, clear the wall or close the program at any
// moment; that ends the restore under way.

#include "presets/PresetRestore.wx.h"

#include <wx/weakref.h>

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ApplicationFrame.wx.h"
#include "app/Globals.wx.h"
#include "base/EventLog.h"
#include "playback/panel/IPPanel.wx.h"
#include "presets/PresetFile.h"
#include "presets/PresetPageSupport.wx.h"
#include "presets/PresetRestoreSteps.h"
#include "presets/PresetSequences.h"
#include "presets/PresetWall.h"
#include "sequences/SequenceFile.h"
#include "workspace/IPFrame.wx.h"
#include "workspace/LayoutWindows.wx.h"
#include "workspace/WallActions.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long one turn may open or close windows before it hands the loop back
// (at least one window a turn). In the sanitizer build a window takes about
// 3 ms to open (30 ms at most, one that starts a clip) and a fraction of a
// millisecond to close, so a turn stays far below the 100 ms after which an
// operator sees the console stall.
constexpr auto kTurnTime = std::chrono::milliseconds(20);

// The sequences a restore's windows play, each read once per restore.
class StoredSequences {
  public:
    explicit StoredSequences(const std::string& presetPath)
    {
        PresetSequencesParse parse = LoadPresetSequences(presetPath);
        for (const std::string& problem : parse.problems)
            WriteProgramLog(problem);
        m_windows = std::move(parse.windows);
    }

    // Plays in `panel` the sequence of window `index` (counted from 0), if
    // it has one that can play.
    bool Play(size_t index, IPPanel& panel)
    {
        const auto window = m_windows.find(index);
        if (window == m_windows.end())
            return false;
        const PresetSequence& stored = window->second;
        auto known = m_read.find(stored.name);
        if (known == m_read.end())
            known = m_read
                        .emplace(stored.name,
                                 ReadSequenceToPlay(stored.name, "for the restore of a preset"))
                        .first;
        if (!known->second)
            return false;
        return panel.PlaySequence(*known->second, stored.step, stored.paused);
    }

  private:
    PresetSequences m_windows;
    std::map<std::string, std::optional<TileSequence>> m_read;
};

// A docked layout window at the stored rectangle, playing the stored
// sequence or source (a number that is not a used source leaves it black).
// A hand-edited file may hold a size of 0 or 100000: the rectangle is first
// brought within what the display can take.
IPFrame* OpenStoredWindow(const PresetWindow& stored, size_t index, StoredSequences& sequences)
{
    const PresetWindow window = ClampToWindowSystem(stored);
    auto* frame = new IPFrame("Layout Window", wxPoint(window.x, window.y),
                              wxSize(window.width, window.height));
    frame->Show();
    if (frame->m_panel && !sequences.Play(index, *frame->m_panel))
        frame->m_panel->Play(window.source);
    return frame;
}

// The restore under way. The windows it opens join the wall at once, after
// those already there, so that everything that closes the whole wall closes
// them too; once the last is open, the others close, and the wall is the
// restored windows in the order they were read. The new windows thus open
// and start playing before the old ones close.
class PresetRestore {
  public:
    PresetRestore(std::unique_ptr<PresetReader> reader, const std::string& path,
                  PresetRestoreRequest request)
        : request(std::move(request)), m_steps(std::move(reader), g_pxwMode), m_sequences(path),
          m_otherPcs(LoadPresetWall(path))
    {
    }

    // The windows of the wall's other PCs go to their keeper once the
    // preset is known to fit the mode, whether or not it holds windows of
    // this PC.
    void RestoreOtherPcs()
    {
        const PresetWallKeeper& keeper = CurrentPresetWallKeeper();
        if (keeper.restore)
            keeper.restore(m_otherPcs);
    }
    ~PresetRestore()
    {
        if (m_turn != 0)
            g_source_remove(m_turn);
    }
    PresetRestore(const PresetRestore&) = delete;
    PresetRestore& operator=(const PresetRestore&) = delete;

    // Asks for the next turn from the event loop, after what is waiting there.
    void ScheduleTurn()
    {
        if (m_turn == 0)
            m_turn = g_timeout_add(1, &PresetRestore::OnTurn, nullptr);
    }

    // Opens windows until `until` or until the records end the reading;
    // returns the step that ended the reading, or Later.
    PresetRestoreSteps::Step OpenWindows(Clock::time_point until)
    {
        PresetWindow window;
        do {
            const PresetRestoreSteps::Step step = m_steps.Next(window);
            if (step != PresetRestoreSteps::Step::Window)
                return step;
            IPFrame* frame = OpenStoredWindow(
                window, static_cast<size_t>(m_steps.WindowsGiven() - 1), m_sequences);
            m_opened.emplace_back(frame);
            g_frames.push_back(frame);
        } while (Clock::now() < until);
        return PresetRestoreSteps::Step::Later;
    }

    bool OpenedAny() const { return !m_opened.empty(); }

    // Closes windows of the wall that this restore did not open, until
    // `until`; true once none is left.
    bool CloseOthers(Clock::time_point until)
    {
        do {
            const auto other = std::find_if(g_frames.begin(), g_frames.end(),
                                            [this](IPFrame* frame) { return !Opened(frame); });
            if (other == g_frames.end())
                return true;
            IPFrame* frame = *other;
            frame->Close(false);
            g_frames.remove(frame); // in case its handler did not
        } while (Clock::now() < until);
        return false;
    }

    // Closes the windows this restore opened, so that the wall is left as
    // the restore found it, but for the windows it closed already.
    void CloseOpened()
    {
        for (wxWeakRef<IPFrame>& frame : m_opened) {
            if (frame && !frame->IsBeingDeleted()) {
                IPFrame* window = frame.get();
                window->Close(false);
                g_frames.remove(window);
            }
        }
        m_opened.clear();
    }

    bool closing = false; // every window is open; the others are closing
    bool leftOut = false; // the preset holds more windows than were opened
    PresetRestoreRequest request;

  private:
    static gboolean OnTurn(gpointer);

    bool Opened(const IPFrame* frame) const
    {
        return std::any_of(m_opened.begin(), m_opened.end(),
                           [frame](const wxWeakRef<IPFrame>& opened) { return opened == frame; });
    }

    PresetRestoreSteps m_steps;
    StoredSequences m_sequences;
    std::optional<std::string> m_otherPcs;
    std::vector<wxWeakRef<IPFrame>> m_opened;
    guint m_turn = 0;
};

std::unique_ptr<PresetRestore> g_restore;

void EndRestore()
{
    SetWallFillingStop(nullptr);
    g_restore.reset();
}

// The restore ended by itself: its asker is told, once it is gone (the
// asker may start another).
void FinishRestore(PresetRestoreOutcome outcome)
{
    std::function<void(PresetRestoreOutcome)> done = std::move(g_restore->request.done);
    EndRestore();
    if (done)
        done(outcome);
}

// Whether messages may still be shown: not while the program closes.
bool MainWindowUsable()
{
    return g_appFrame && !g_appFrame->IsBeingDeleted();
}

void ReportWindowsLeftOut(bool quiet)
{
    const std::string limit = std::to_string(kMaxPresetWindows);
    WriteProgramLog("preset restore: the preset holds more windows than the wall can hold; the "
                    "first " +
                    limit + " were restored, the rest left out");
    if (!quiet && MainWindowUsable())
        ShowPresetMessage("This preset holds more windows than the wall can hold: only the first " +
                              limit + " were restored.",
                          "Restore Preset", wxOK | wxICON_INFORMATION);
}

// One turn of the restore under way.
void RunRestoreTurn()
{
    const Clock::time_point until = Clock::now() + kTurnTime;
    if (!g_restore->closing) {
        const PresetRestoreSteps::Step step = g_restore->OpenWindows(until);
        if (step == PresetRestoreSteps::Step::Later) {
            g_restore->ScheduleTurn();
            return;
        }
        const bool mismatch = step == PresetRestoreSteps::Step::ModeMismatch;
        if (mismatch && g_restore->request.quiet) {
            WriteProgramLog("preset restore: the preset was saved in a PXW mode that does not "
                            "match the current PXW mode");
        } else if (mismatch) {
            // While the message is shown the wall may be cleared or the
            // program closed, which ends this restore.
            ShowPresetMessage("The preset was saved in a PXW mode that does not match the "
                              "current PXW mode.",
                              "Error", wxOK | wxICON_INFORMATION);
            if (!g_restore)
                return;
        }
        if (!mismatch)
            g_restore->RestoreOtherPcs();
        // A preset without a window record before a mismatch leaves the wall.
        if (!g_restore->OpenedAny()) {
            FinishRestore(mismatch ? PresetRestoreOutcome::ModeMismatch
                                   : PresetRestoreOutcome::NoWindows);
            return;
        }
        g_restore->closing = true;
        g_restore->leftOut = step == PresetRestoreSteps::Step::WindowsLeftOut;
    }
    if (!g_restore->CloseOthers(until)) {
        g_restore->ScheduleTurn();
        return;
    }
    const bool leftOut = g_restore->leftOut;
    const bool quiet = g_restore->request.quiet;
    FinishRestore(PresetRestoreOutcome::Restored);
    if (leftOut)
        ReportWindowsLeftOut(quiet);
}

gboolean PresetRestore::OnTurn(gpointer)
{
    if (g_restore) {
        g_restore->m_turn = 0;
        RunRestoreTurn();
    }
    return G_SOURCE_REMOVE;
}

// The restore under way ends where it is: the windows it opened close, the
// rest of the wall stays.
void CancelRestore()
{
    if (!g_restore)
        return;
    std::unique_ptr<PresetRestore> restore = std::move(g_restore);
    SetWallFillingStop(nullptr);
    restore->CloseOpened();
}

} // namespace

bool PresetRestoreUnderWay()
{
    return g_restore != nullptr;
}

bool RestorePresetFile(const std::string& path, PresetRestoreRequest request)
{
    std::unique_ptr<PresetReader> reader = PresetReader::OpenFile(path);
    if (!reader)
        return false;

    CancelRestore();
    g_restore = std::make_unique<PresetRestore>(std::move(reader), path, std::move(request));
    // Closing the whole wall ends the restore first; its windows are part
    // of the wall and close with it.
    SetWallFillingStop([] { g_restore.reset(); });
    RunRestoreTurn();
    return true;
}

void ApplicationFrame::OnRestorePreset(wxCommandEvent&)
{
    const std::string path = SelectedPresetPath();
    if (path.empty())
        return;
    OperatorActedOnWall("a restore");
    RestorePresetFile(path);
}
