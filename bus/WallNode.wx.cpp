#include "bus/WallNode.wx.h"

#include <wx/choice.h>

#include <set>

#include "app/ControlNames.h"
#include "app/Globals.wx.h"
#include "base/EventLog.h"
#include "base/LogText.h"
#include "bus/BusConnection.wx.h"
#include "bus/WallNodePlan.h"
#include "playback/panel/IPPanel.wx.h"
#include "playback/tile/SequenceClock.h"
#include "sequences/NamedFiles.h"
#include "sources/SourceCredentials.h"
#include "sources/SourceNames.h"
#include "sources/SourceTable.h"
#include "wall/MonitorArrangement.h"
#include "workspace/FloatDock.wx.h"
#include "workspace/FullScreen.wx.h"
#include "workspace/IPFrame.wx.h"

namespace {

// How often the arrangement is looked at for a change to announce.
constexpr int kAnnouncePeriodMs = 1000;

std::vector<WallRect> NodeMonitors()
{
    std::vector<WallRect> monitors;
    for (int i = 0; i < g_monitorCount && i < kMaxMonitors; ++i) {
        const MonitorRect& m = g_monitorRects[static_cast<size_t>(i)];
        monitors.push_back({m.x, m.y, m.width, m.height});
    }
    return monitors;
}

// The number of modes the program offers (the mode choice's entries).
int ModeCount()
{
    auto* choice = FindControl<wxChoice>(control::kSetupMode);
    return choice ? static_cast<int>(choice->GetCount()) : 0;
}

void TakeMode(int32_t mode)
{
    g_pxwMode = mode;
    if (auto* choice = FindControl<wxChoice>(control::kSetupMode))
        choice->SetSelection(mode);
}

// Puts `row` into the table; true when the row it replaces differed.
bool PutRow(const DesiredSource& row)
{
    SourceEntry& entry = (*g_sourceTable)[row.number];
    const bool changed = entry.used == 0 || entry.type != row.type ||
                         entry.channel != row.channel || entry.address != row.address;
    entry.used = 1;
    entry.type = row.type;
    entry.channel = row.channel;
    entry.address = row.address;
    g_sourceTable->names[static_cast<size_t>(row.number)] = CheckSourceName(row.name).name;
    return changed;
}

TileSequence SequenceOf(const DesiredWindow& window)
{
    TileSequence sequence;
    sequence.name = window.sequence;
    for (const DesiredStep& step : window.steps)
        sequence.steps.push_back({step.source.number, std::chrono::seconds(step.seconds)});
    return sequence;
}

void PlayOn(IPFrame& window, const DesiredWindow& wanted)
{
    IPPanel* panel = window.m_panel;
    if (!panel)
        return;
    if (!wanted.sequence.empty())
        panel->PlaySequence(SequenceOf(wanted));
    else if (wanted.source)
        panel->Play(wanted.source->number);
    else
        panel->Stop(true);
}

void SetLook(IPFrame& window, const DesiredWindow& wanted, bool floating, bool fullScreen)
{
    if ((floating || fullScreen) && IsFullScreen(window))
        LeaveFullScreen(window);
    if (floating) {
        if (wanted.floating && !window.m_floating)
            FloatWindow(window);
        else if (!wanted.floating && window.m_floating)
            DockWindow(window);
    }
    if (wanted.fullScreen && !IsFullScreen(window))
        EnterFullScreen(window);
}

} // namespace

WallNode::WallNode(BusConnection& connection, WallRole role)
    : m_connection(connection), m_role(role)
{
    m_timer.SetOwner(this);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { Announce(); }, m_timer.GetId());
    m_timer.Start(kAnnouncePeriodMs);
    Announce();
}

WallNode::~WallNode()
{
    m_timer.Stop();
}

std::vector<std::string> WallNode::Topics(const BusTopics& topics, WallRole role)
{
    if (role != WallRole::Node)
        return {};
    return {topics.Desired(), topics.Credentials()};
}

void WallNode::Announce()
{
    NodeAnnouncement announcement;
    announcement.role = m_role;
    announcement.arrangement = g_arrangement;
    announcement.monitors = NodeMonitors();
    // Before any arrangement is applied the program has no monitor.
    if (announcement.monitors.empty())
        return;
    m_connection.Retain(m_connection.Topics().Monitors(), FormatNodeAnnouncement(announcement));
}

void WallNode::Message(const std::string& topic, const std::string& payload, bool retained)
{
    if (m_role != WallRole::Node)
        return;
    if (topic == m_connection.Topics().Desired())
        TakeDesired(payload);
    else if (topic == m_connection.Topics().Credentials())
        TakeCredentials(payload, retained);
}

bool WallNode::TakeRow(const DesiredSource& row, std::string& error)
{
    error = CheckDesiredSource(row);
    if (!error.empty())
        return false;
    if (PutRow(row))
        WriteProgramLog("bus: source " + std::to_string(row.number) +
                        " is taken as the command gives it");
    return true;
}

void WallNode::TakeDesired(const std::string& payload)
{
    if (payload.empty()) {
        WriteProgramLog("bus: no desired wall is kept for this node; the wall stays as it is");
        return;
    }
    std::string error;
    std::optional<DesiredWall> wall = ParseDesiredWall(payload, error);
    std::optional<std::vector<DesiredSource>> rows;
    if (wall)
        rows = DesiredRows(*wall, error);
    if (wall && rows) {
        error = CheckDesiredWall(*wall, NodeMonitors());
        const int modes = ModeCount();
        if (error.empty() && wall->mode >= modes)
            error = "\"mode\" " + std::to_string(wall->mode) +
                    " is no mode of this program (0 to " + std::to_string(modes - 1) + ")";
        for (const DesiredWindow& window : wall->windows)
            if (error.empty() && !window.sequence.empty() &&
                CheckItemName(window.sequence) != ItemNameCheck::Ok)
                error = "the sequence name " + JsonString(window.sequence) + " is no name";
    }
    if (!error.empty()) {
        WriteProgramLog("bus: the desired wall is refused: " + LogField(error));
        return;
    }
    if (m_serial && wall->serial < *m_serial) {
        WriteProgramLog("bus: the desired wall " + std::to_string(wall->serial) +
                        " is older than the one shown (" + std::to_string(*m_serial) +
                        "); it is left alone");
        return;
    }
    // The shortest dwell a tile takes; what is planned is what plays.
    for (DesiredWindow& window : wall->windows)
        for (DesiredStep& step : window.steps)
            step.seconds = std::max<int>(step.seconds, int(kMinSequenceDwell.count()));
    std::set<int> changed;
    for (const DesiredSource& row : *rows)
        if (PutRow(row))
            changed.insert(row.number);
    m_serial = wall->serial;
    Apply(*wall, changed);
    WriteProgramLog("bus: the desired wall " + std::to_string(wall->serial) + " of " +
                    LogField(JsonString(wall->console)) +
                    " is shown: " + std::to_string(wall->windows.size()) + " window(s), PXW mode " +
                    std::to_string(wall->mode));
}

WallRect WallNode::RectOf(IPFrame& window) const
{
    for (const auto& [opened, rect] : m_opened)
        if (opened.get() == &window)
            return rect;
    if (window.m_floating)
        return {window.m_restoreX, window.m_restoreY, window.m_restoreWidth,
                window.m_restoreHeight};
    const wxRect r = window.WallRect();
    return {r.x, r.y, r.width, r.height};
}

void WallNode::Apply(const DesiredWall& wall, const std::set<int>& changedRows)
{
    const bool modeChanged = wall.mode != g_pxwMode;
    if (modeChanged)
        TakeMode(wall.mode);

    // Windows closed since are forgotten.
    std::vector<std::pair<wxWeakRef<IPFrame>, WallRect>> opened;
    for (auto& entry : m_opened)
        if (entry.first && !entry.first->IsBeingDeleted())
            opened.push_back(entry);
    m_opened = std::move(opened);

    std::vector<IPFrame*> frames;
    std::vector<ShownWindow> shown;
    for (IPFrame* frame : g_frames) {
        if (!frame->m_panel || frame->IsBeingDeleted())
            continue;
        ShownWindow window;
        window.rect = RectOf(*frame);
        window.source = frame->m_panel->m_sourceIndex;
        if (const TileSequence* sequence = frame->m_panel->Sequence()) {
            window.sequence = sequence->name;
            for (const SequenceStep& step : sequence->steps)
                window.steps.emplace_back(step.source, int(step.dwell.count()));
        }
        window.floating = frame->m_floating != 0;
        window.fullScreen = IsFullScreen(*frame);
        frames.push_back(frame);
        shown.push_back(std::move(window));
    }
    for (const WindowStep& step : PlanWall(shown, wall, changedRows, modeChanged)) {
        if (step.kind == WindowStep::Kind::Close) {
            IPFrame* frame = frames[static_cast<size_t>(step.shown)];
            if (IsFullScreen(*frame))
                LeaveFullScreen(*frame);
            frame->Close();
            continue;
        }
        const DesiredWindow& wanted = wall.windows[static_cast<size_t>(step.wanted)];
        IPFrame* frame = nullptr;
        if (step.kind == WindowStep::Kind::Open) {
            const WallRect& r = wanted.rect;
            frame = new IPFrame("Layout Window", wxPoint(r.x, r.y), wxSize(r.width, r.height));
            frame->Show();
            g_frames.push_back(frame);
            m_opened.emplace_back(frame, r);
        } else {
            frame = frames[static_cast<size_t>(step.shown)];
        }
        if (step.play)
            PlayOn(*frame, wanted);
        SetLook(*frame, wanted, step.setFloating, step.setFullScreen);
    }
}

void WallNode::TakeCredentials(const std::string& payload, bool retained)
{
    if (payload.empty())
        return;
    // Whoever published them, and however: the broker keeps no copy of a
    // secret for whoever subscribes later (a message published retained
    // reaches a subscriber already there as a plain one).
    m_connection.Send(m_connection.Topics().Credentials(), "", true);
    if (retained) {
        WriteProgramLog("bus: credentials in a retained message are refused and cleared");
        return;
    }
    if (!m_connection.Secure()) {
        WriteProgramLog("bus: credentials are refused: the connection to the broker is not TLS");
        return;
    }
    std::string error;
    const std::optional<std::vector<NodeCredential>> credentials =
        ParseNodeCredentials(payload, error);
    if (!credentials) {
        WriteProgramLog("bus: credentials are refused: " + LogField(error));
        return;
    }
    std::set<int> kept;
    for (const NodeCredential& credential : *credentials) {
        const std::string& address = (*g_sourceTable)[credential.source].address;
        if (ProgramCredentials().Set(credential.source, address,
                                     {credential.user, credential.password}, error))
            kept.insert(credential.source);
        else
            WriteProgramLog("bus: the credentials of source " + std::to_string(credential.source) +
                            " were not kept: " + LogField(error));
    }
    WriteProgramLog("bus: credentials of " + std::to_string(kept.size()) +
                    " source(s) are kept in the secret store");
    // A tile that plays one of them logs in again.
    for (IPFrame* frame : g_frames)
        if (frame->m_panel && !frame->IsBeingDeleted() && !frame->m_panel->Sequence() &&
            kept.count(frame->m_panel->m_sourceIndex))
            frame->m_panel->Play(frame->m_panel->m_sourceIndex);
}
