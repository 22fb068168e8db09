/*
 * Carries out commands that have already been read, on the program's global panels, windows,
 * sources and monitors. RunBusCommand first refuses a command meant for another mode, then passes
 * one with a node to RunRemoteCommand and the others to their handler. A handler answers with an
 * empty string when the command was carried out, or with the reason for refusing it, and that
 * string goes back to the caller unchanged. Handlers for a wall cell take a fresh picture of the
 * windows with ViewWall and look the cell up in it.
 */
#include "bus/BusCommands.wx.h"

#include <algorithm>
#include <vector>

#include "app/Globals.wx.h"
#include "bus/BusAlarms.wx.h"
#include "bus/BusPresets.h"
#include "bus/RemoteCommands.wx.h"
#include "bus/RemoteWallControl.wx.h"
#include "bus/WallCells.h"
#include "playback/panel/IPPanel.wx.h"
#include "presets/PresetFile.h"
#include "presets/PresetRestore.wx.h"
#include "presets/PresetRestoreSteps.h"
#include "sequences/NamedFiles.h"
#include "sequences/SequenceFile.h"
#include "sequences/TourPlayer.wx.h"
#include "sources/SourceTable.h"
#include "wall/MonitorArrangement.h"
#include "workspace/IPFrame.wx.h"
#include "workspace/LayoutWindows.wx.h"

namespace {

std::string Number(int n)
{
    return std::to_string(n);
}

// Copies the monitors in use. The count is held to kMaxMonitors as well, so the loop stays inside
// that bound whatever g_monitorCount says. Monitor numbers are 1-based: monitor 1 is the first
// entry.
std::vector<MonitorRect> WallMonitors()
{
    std::vector<MonitorRect> monitors;
    for (int i = 0; i < g_monitorCount && i < kMaxMonitors; ++i)
        monitors.push_back(g_monitorRects[i]);
    return monitors;
}

// Like the other checks, gives an empty string when all is well, so the result can serve as a
// handler's own answer.
std::string CheckSource(int source)
{
    if (!IsUsedSource(g_sourceTable, source))
        return "source " + Number(source) + " is not configured";
    return {};
}

std::string CheckMonitor(int monitor)
{
    if (monitor < 1 || monitor > g_monitorCount)
        return "no monitor " + Number(monitor) + " (the wall has " + Number(g_monitorCount) + ")";
    return {};
}

// The workspace panel `number` (1-based), or why there is none.
IPPanel* FindPanel(int number, std::string& error)
{
    // The test for 1 comes first, so a zero or negative number never reaches the cast to size_t,
    // where it would become a huge one. Panel 1 is the first in g_panels. `error` is left alone
    // when the panel is found.
    if (number >= 1 && size_t(number) <= g_panels.size()) {
        auto it = g_panels.begin();
        std::advance(it, number - 1);
        return *it;
    }
    error =
        "no panel " + Number(number) + " (the workspace has " + Number(int(g_panels.size())) + ")";
    return nullptr;
}

// The wall's windows as the bus places them.
struct WallView {
    // The three lists run in step: index i is the same window in each. They are a picture of one
    // moment and do not change when a window opens or closes, so a view is made anew for each
    // lookup and not kept.
    std::vector<IPFrame*> frames;
    std::vector<LayoutRect> rects;
    std::vector<WallCell> places;
};

WallView ViewWall()
{
    WallView view;
    for (IPFrame* frame : g_frames) {
        // Windows without a panel or already on their way out are left out, so a command neither
        // finds them nor counts them for a monitor's layout.
        if (!frame->m_panel || frame->IsBeingDeleted())
            continue;
        const wxRect r = frame->GetRect();
        view.frames.push_back(frame);
        view.rects.push_back({r.x, r.y, r.width, r.height});
    }
    // Takes the rectangles in the order of `frames`; WindowAt reads the places by the same index.
    view.places = PlaceOnWall(WallMonitors(), view.rects, g_layoutType);
    return view;
}

// The window at the target's cell; null when none stands there.
IPFrame* WindowAt(const WallView& view, const BusTarget& target)
{
    // The first match in the order of g_frames wins when several windows stand at one cell.
    for (size_t i = 0; i < view.frames.size(); ++i)
        if (view.places[i].monitor == target.monitor && view.places[i].cell == target.cell)
            return view.frames[i];
    return nullptr;
}

// The rectangle of the target's cell in its monitor's layout, or why there
// is none.
std::optional<LayoutRect> CellOf(const WallView& view, const BusTarget& target, std::string& error)
{
    // The monitor number must have passed CheckMonitor, since it is used as an index here without
    // a test.
    const MonitorRect& monitor = g_monitorRects[target.monitor - 1];
    std::vector<LayoutRect> onMonitor;
    // Collects the windows standing on this monitor, whatever their cell, because the monitor's
    // layout is worked out from them together with g_layoutType.
    for (size_t i = 0; i < view.frames.size(); ++i)
        if (MonitorUnder(WallMonitors(), view.rects[i]) == target.monitor)
            onMonitor.push_back(view.rects[i]);
    const int32_t layout = MonitorLayout(monitor, onMonitor, g_layoutType);
    std::optional<LayoutRect> cell = CellRectangle(monitor, layout, target.cell);
    // The reason gives the layout's size, so a sender asking for cell 6 of a four-panel layout
    // reads: no cell 6 on monitor 2 (its layout has 4).
    if (!cell)
        error = "no cell " + Number(target.cell) + " on monitor " + Number(target.monitor) +
                " (its layout has " + Number(LayoutPanelCount(layout)) + ")";
    return cell;
}

// The panel the target names: a workspace panel, or the wall window at the
// cell of a monitor's layout, made when none stands there. Null, with why,
// when there is no such panel, monitor or cell.
IPPanel* TargetPanel(const BusTarget& target, BusCommandContext& context, std::string& error)
{
    // A workspace panel is only looked up. Making a window is possible for wall cells alone.
    if (target.IsPanel())
        return FindPanel(target.panel, error);
    // Has to come before CellOf, which indexes the monitor table with this number.
    error = CheckMonitor(target.monitor);
    if (!error.empty())
        return nullptr;
    const WallView view = ViewWall();
    IPFrame* window = WindowAt(view, target);
    if (!window) {
        // The cell is worked out before the window is made, so a cell outside the layout is
        // refused without leaving a window behind.
        const std::optional<LayoutRect> cell = CellOf(view, target, error);
        if (!cell)
            return nullptr;
        window = new IPFrame("Layout Window", wxPoint(cell->x, cell->y),
                             wxSize(cell->width, cell->height));
        window->Show();
        // Entered in g_frames so that later views of the wall include it and the next command for
        // this cell can find it.
        g_frames.push_back(window);
        // An alarm stays above the window opened beneath it.
        context.alarms.KeepOnTop();
    }
    // A null panel is returned together with a reason, so callers need to test only the pointer.
    if (!window->m_panel)
        error = "the window at monitor " + Number(target.monitor) + ", cell " +
                Number(target.cell) + " is closing";
    return window->m_panel;
}

std::string DoPlay(const BusCommand& command, BusCommandContext& context)
{
    // The source is checked before the target, because finding the target may open a window, and a
    // refused command should not leave an empty one on the wall.
    std::string error = CheckSource(command.source);
    if (!error.empty())
        return error;
    if (IPPanel* panel = TargetPanel(command.target, context, error))
        panel->Play(command.source);
    return error;
}

std::string DoStop(const BusCommand& command, BusCommandContext&)
{
    std::string error;
    if (command.target.IsPanel()) {
        IPPanel* panel = FindPanel(command.target.panel, error);
        if (panel)
            panel->Stop(true);
        return error;
    }
    error = CheckMonitor(command.target.monitor);
    if (!error.empty())
        return error;
    // Looks the window up directly and not through TargetPanel, which would open a window only to
    // stop it. The frame pointer does not point into the temporary view, so it stays usable after
    // the view is gone.
    IPFrame* window = WindowAt(ViewWall(), command.target);
    if (!window)
        return "no window at monitor " + Number(command.target.monitor) + ", cell " +
               Number(command.target.cell);
    if (window->m_panel)
        window->m_panel->Stop(true);
    return {};
}

// The first thing a restore of `path` would do: open a window, or stop at
// once for another mode, or open nothing. A file that gives no answer
// within a few thousand records is restored and left to say for itself.
std::string CheckPresetStart(const std::string& path)
{
    // A trial run over the file with its own steps object: it reads what comes first and opens no
    // window. The restore itself is started separately, from the path.
    PresetRestoreSteps steps(PresetReader::OpenFile(path), g_pxwMode);
    PresetWindow window;
    for (int call = 0; call < 16; ++call) {
        switch (steps.Next(window)) {
        case PresetRestoreSteps::Step::Window:
        case PresetRestoreSteps::Step::WindowsLeftOut:
            return {};
        case PresetRestoreSteps::Step::ModeMismatch:
            return "the preset was saved in another PXW mode";
        case PresetRestoreSteps::Step::End:
            return "the preset holds no window";
        // No answer yet: the loop asks again, up to 16 times in all. `continue` here belongs to
        // the loop, not to the switch.
        case PresetRestoreSteps::Step::Later:
            continue;
        }
    }
    // Sixteen calls without an answer do not count as a refusal.
    return {};
}

std::string DoPreset(const BusCommand& command, BusCommandContext& context)
{
    // One wording serves a name that does not qualify, a file that cannot be opened and a restore
    // that does not start.
    const std::string unknown = "no preset " + JsonString(command.name);
    // The name comes from the bus and must pass this test before it becomes part of a path.
    if (!IsPresetNameForRestore(command.name))
        return unknown;
    const std::string path = PresetFilePath(PresetDirectory(), command.name);
    if (!PresetReader::OpenFile(path))
        return unknown;
    // Asked before the restore begins, while the command can still be refused with a reason and
    // the wall is as it was.
    const std::string error = CheckPresetStart(path);
    if (!error.empty())
        return error;
    PresetRestoreRequest request;
    request.quiet = true;
    if (!RestorePresetFile(path, std::move(request)))
        return unknown;
    // The restored windows open beneath an alarm that shows.
    context.alarms.KeepOnTopAfterRestore();
    return {};
}

std::string DoClearWall(const BusCommand&, BusCommandContext& context)
{
    // Monitor 0 is also what DoAlarmClear passes when the command names none.
    context.alarms.Clear(0, "the wall was cleared from the bus");
    CloseAllLayoutWindows();
    // The wall's nodes too, as Clear wall does.
    if (RemoteWallControl* remote = CurrentRemoteWall())
        remote->ClearAll();
    return {};
}

// The sequence is read now, as a drop reads it: what its file holds plays.
// A sequence none of whose steps names a configured source is refused
// before any window is made for it.
std::string DoSequence(const BusCommand& command, BusCommandContext& context)
{
    // The name is checked before it is used to look for a file.
    if (CheckItemName(command.name) != ItemNameCheck::Ok)
        return "no sequence " + JsonString(command.name);
    const std::optional<TileSequence> sequence =
        ReadSequenceToPlay(command.name, "for a command of the bus");
    if (!sequence)
        return "no sequence " + JsonString(command.name) + " with a step";
    // One configured source is enough: with steps for sources 4 and 9, of which only 9 is
    // configured, the sequence goes on. A sequence without steps would be refused here as well.
    if (std::none_of(sequence->steps.begin(), sequence->steps.end(), [](const SequenceStep& step) {
            return IsUsedSource(g_sourceTable, step.source);
        }))
        return "no step of the sequence " + JsonString(command.name) + " names a configured source";
    std::string error;
    IPPanel* panel = TargetPanel(command.target, context, error);
    // When there is no panel the test ends at once, and `error` already holds TargetPanel's
    // reason.
    if (panel && !panel->PlaySequence(*sequence))
        error =
            "no step of the sequence " + JsonString(command.name) + " names a configured source";
    return error;
}

std::string DoTour(const BusCommand& command, BusCommandContext&)
{
    if (CheckItemName(command.name) != ItemNameCheck::Ok)
        return "no tour " + JsonString(command.name);
    // The text StartTour returns is passed on as the answer to the command.
    return StartTour(command.name, "the message bus");
}

std::string DoTourStop(const BusCommand&, BusCommandContext&)
{
    // Refused rather than quietly accepted, so the sender learns that there was nothing to stop.
    if (!TourRunning())
        return "no tour runs";
    StopTour("tour-stop from the bus");
    return {};
}

std::string DoAlarm(const BusCommand& command, BusCommandContext& context)
{
    // A bad source is reported before a bad monitor, and the alarm is raised only when both pass.
    // The reader has already held the seconds to 1..3600, or put in 30 when none were given.
    std::string error = CheckSource(command.source);
    if (error.empty())
        error = CheckMonitor(command.target.monitor);
    if (!error.empty())
        return error;
    context.alarms.Raise(command.source, command.target.monitor, command.seconds, command.from);
    return {};
}

std::string DoAlarmClear(const BusCommand& command, BusCommandContext& context)
{
    // 0 means that no monitor was named. It skips the check, which would refuse it because
    // monitors start at 1, and goes to Clear as it is.
    if (command.target.monitor != 0) {
        const std::string error = CheckMonitor(command.target.monitor);
        if (!error.empty())
            return error;
    }
    context.alarms.Clear(command.target.monitor, "alarm-clear from the bus");
    return {};
}

} // namespace

std::string RunBusCommand(const BusCommand& command, BusCommandContext& context)
{
    // Stands before the node test, so a command for a node is also refused when its mode differs
    // from this console's. A command that names no mode passes.
    if (command.mode && *command.mode != g_pxwMode)
        return "the wall is in PXW mode " + Number(g_pxwMode);
    // A node's monitor and cell are numbers of the node's own wall, so they must not reach the
    // local handlers, which check them against this console's monitors.
    if (!command.target.node.empty())
        return RunRemoteCommand(command);
    switch (command.kind) {
    case BusCommandKind::Play:
        return DoPlay(command, context);
    case BusCommandKind::Stop:
        return DoStop(command, context);
    case BusCommandKind::Preset:
        return DoPreset(command, context);
    case BusCommandKind::ClearWall:
        return DoClearWall(command, context);
    case BusCommandKind::Sequence:
        return DoSequence(command, context);
    case BusCommandKind::Tour:
        return DoTour(command, context);
    case BusCommandKind::TourStop:
        return DoTourStop(command, context);
    case BusCommandKind::Alarm:
        return DoAlarm(command, context);
    case BusCommandKind::AlarmClear:
        return DoAlarmClear(command, context);
    }
    // Reached only with a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new kind lacks its case.
    return "unknown command";
}
