/*
 * Turns the state of the tiles into retained messages, one per tile name. A sweep gathers the
 * tiles that exist now, describes each in a document and offers it to the schedule, which decides
 * whether it is sent; names missing from the sweep are cleared with an empty payload. Sweeps come
 * from the one-second timer, from tile changes gathered into one posted call, and from a new
 * connection, which first forgets what was sent. The preset and sequence lists go along with each
 * sweep, but only when their folder's stamp differs.
 */
#include "bus/BusPublisher.wx.h"

#include <set>
#include <vector>

#include "app/Globals.wx.h"
#include "bus/BusAlarms.wx.h"
#include "bus/BusConnection.wx.h"
#include "bus/BusNames.h"
#include "bus/BusPresets.h"
#include "bus/WallCells.h"
#include "playback/panel/IPPanel.wx.h"
#include "playback/tile/TileCaption.h"
#include "presets/PresetFile.h"
#include "sequences/NamedFiles.h"
#include "sources/SourceNames.h"
#include "wall/MonitorArrangement.h"
#include "workspace/IPFrame.wx.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAgesPeriodMs = 1000;

// The source's name as the operator reads it: the name given to it, else
// "Source 5".
std::string NameOfSource(int source)
{
    const std::string name = SourceName(source);
    return name.empty() ? "Source " + std::to_string(source) : name;
}

TileDocument DocumentOf(const IPPanel& panel, const TileMoment& now)
{
    TileDocument document;
    // Without a source, the source and name fields keep their defaults.
    if (panel.m_sourceIndex >= 0) {
        document.source = panel.m_sourceIndex;
        document.name = NameOfSource(panel.m_sourceIndex);
    }
    if (const TileSequence* sequence = panel.Sequence()) {
        document.sequence = sequence->name;
        // The panel's step counts from 0, the document's from 1: the first of four steps goes out
        // as 1 of 4.
        document.step = static_cast<int>(panel.SequenceStep()) + 1;
        document.steps = static_cast<int>(sequence->steps.size());
    }
    document.since = panel.TileSince();
    document.alarm = !panel.TileBadge().empty();
    // Returns early, so a demo tile never carries a reason or a retry time; source, sequence and
    // alarm are already filled in.
    if (panel.DemoCanvas()) {
        // The demo draws all the time: it is live, its picture new.
        document.state = "live";
        document.pictureAgeMs = 0;
        return document;
    }
    const TileStatus& tile = panel.Tile();
    const TileState state = tile.State();
    document.state = TileStateWord(state);
    document.slow = state == TileState::Slow;
    if ((state == TileState::Failed || state == TileState::Retrying) && tile.Reason())
        document.reason = media::StreamFaultCaption(tile.Reason()->fault);
    if (state == TileState::Slow)
        document.reason = PaceText(tile.PaceNow());
    // In other states the age is left unset rather than sent as 0, which would read as a brand-new
    // picture.
    if (state == TileState::Live || state == TileState::Slow || state == TileState::Stalled)
        document.pictureAgeMs = std::max<int64_t>(0, tile.PictureAge(now).count());
    if (state == TileState::Retrying)
        document.retryInMs = tile.RetryIn(now).count();
    return document;
}

// Whether the folder changed since `stamp` was taken (a folder that cannot
// be read is one state of its own); takes the new stamp.
bool FolderChanged(const std::string& directory, std::optional<std::string>& stamp)
{
    // The stamp always ends up holding a value here, so one that was reset compares unequal and
    // forces a fresh list even for an unreadable folder.
    std::optional<std::string> now = FolderStamp(directory);
    if (!now)
        now = "none";
    if (stamp == now)
        return false;
    stamp = std::move(now);
    return true;
}

std::vector<MonitorRect> WallMonitors()
{
    std::vector<MonitorRect> monitors;
    for (int i = 0; i < g_monitorCount && i < kMaxMonitors; ++i)
        monitors.push_back(g_monitorRects[i]);
    return monitors;
}

// Every tile there is now, by its name on the bus.
std::vector<std::pair<std::string, const IPPanel*>> CurrentTiles(const BusAlarms& alarms)
{
    std::vector<std::pair<std::string, const IPPanel*>> tiles;
    int number = 0;
    // The number is the position in g_panels, so taking a panel out renames those after it.
    for (const IPPanel* panel : g_panels)
        tiles.emplace_back(PanelTileName(++number), panel);
    std::vector<const IPFrame*> frames;
    std::vector<LayoutRect> rects;
    for (const IPFrame* frame : g_frames) {
        // Skipped before either vector grows: frames and rects must stay index for index, since
        // places[i] is matched to frames[i] below.
        if (!frame->m_panel || frame->IsBeingDeleted())
            continue;
        const wxRect r = frame->GetRect();
        frames.push_back(frame);
        rects.push_back({r.x, r.y, r.width, r.height});
    }
    const std::vector<WallCell> places = PlaceOnWall(WallMonitors(), rects, g_layoutType);
    // A cell of 0 or less means no place in the layout; such a window gets no name and is not
    // published.
    for (size_t i = 0; i < frames.size(); ++i)
        if (places[i].cell > 0)
            tiles.emplace_back(WallTileName(places[i].monitor, places[i].cell), frames[i]->m_panel);
    for (const BusAlarms::Shown& shown : alarms.Windows())
        if (shown.window->m_panel)
            tiles.emplace_back(AlarmTileName(shown.monitor), shown.window->m_panel);
    return tiles;
}

// Every name a tile of this program can have.
std::vector<std::string> EveryTileName()
{
    std::vector<std::string> names;
    for (int panel = 1; panel <= kMaxLayoutPanels; ++panel)
        names.push_back(PanelTileName(panel));
    for (int monitor = 1; monitor <= kMaxMonitors; ++monitor) {
        for (int cell = 1; cell <= kMaxLayoutPanels; ++cell)
            names.push_back(WallTileName(monitor, cell));
        names.push_back(AlarmTileName(monitor));
    }
    return names;
}

} // namespace

// Only the lists are published here; the tiles wait for the first sweep. The observer is set once
// the timer is running, and the destructor takes it back.
BusPublisher::BusPublisher(BusConnection& connection, const BusAlarms& alarms)
    : m_connection(connection), m_alarms(alarms)
{
    m_timer.SetOwner(this);
    Bind(wxEVT_TIMER, &BusPublisher::OnTimer, this, m_timer.GetId());
    m_timer.Start(kAgesPeriodMs);
    SetTileObserver(this);
    PublishLists();
}

BusPublisher::~BusPublisher()
{
    // Taken back first, so that no tile calls into an object being destroyed.
    SetTileObserver(nullptr);
    m_timer.Stop();
}

void BusPublisher::Republish()
{
    // Forgetting must come before the sweep, or unchanged tiles would be held back. The clearing
    // comes after it, because only then does Published() hold the names in use, which must not be
    // wiped.
    m_schedule.Forget();
    m_presetStamp.reset();
    m_sequenceStamp.reset();
    Sweep();
    // What an earlier run left retained for tiles that are not there now.
    const std::map<std::string, TileDocument>& published = m_schedule.Published();
    // In MQTT an empty retained payload makes the broker drop the message it keeps for that topic.
    for (const std::string& name : EveryTileName())
        if (!published.count(name))
            m_connection.Send(m_connection.Topics().Tile(name), "", true);
}

void BusPublisher::SweepSoon()
{
    // Many changes in one turn of the event loop cost one sweep: the first posts it, the rest
    // return here.
    if (m_sweepPosted)
        return;
    m_sweepPosted = true;
    CallAfter([this] {
        // Lowered before the sweep, so a change reported while it runs posts another instead of
        // being lost.
        m_sweepPosted = false;
        Sweep();
    });
}

void BusPublisher::TileChanged(IPPanel&)
{
    // Later, once whatever changed the tile is done with it: a Play stops
    // and starts in one go, and only where it ends is news.
    SweepSoon();
}

void BusPublisher::TileGone(IPPanel&)
{
    // The panel is not touched here; the later sweep collects the tiles afresh, and the name is
    // cleared if nothing carries it any more.
    SweepSoon();
}

void BusPublisher::Sweep()
{
    const TileMoment now = TileMoment::Now();
    // Two readings of the time: `now` gives the ages inside the documents, `at` lets the schedule
    // pace the sends.
    const Clock::time_point at = Clock::now();
    m_schedule.Begin();
    std::set<std::string> seen;
    for (const auto& [name, panel] : CurrentTiles(m_alarms)) {
        // When two windows fall on the same name, the first collected wins; offering both would
        // make them overwrite each other on one topic.
        if (!seen.insert(name).second)
            continue;
        const TileDocument document = DocumentOf(*panel, now);
        if (m_schedule.Offer(name, document, at))
            m_connection.Send(m_connection.Topics().Tile(name), FormatTileDocument(document), true);
    }
    // End() yields the names published before but not offered since Begin(), so each tile must be
    // offered in between, changed or not.
    for (const std::string& gone : m_schedule.End())
        m_connection.Send(m_connection.Topics().Tile(gone), "", true);
    PublishLists();
}

void BusPublisher::PublishLists()
{
    // The stamp is taken before the folder is read, so a file added in between shows up as a
    // change at the next sweep. Retain rather than Send, so the connection keeps the list for
    // later connections.
    if (FolderChanged(PresetDirectory(), m_presetStamp))
        m_connection.Retain(m_connection.Topics().Presets(),
                            FormatNameList(ListPresetNames(PresetDirectory(), kBusPresetNamesMax)));
    if (FolderChanged(SequenceDirectory(), m_sequenceStamp)) {
        std::vector<std::string> names = ListNamedFiles(SequenceDirectory(), kSequenceExtension);
        if (names.size() > kBusPresetNamesMax)
            names.resize(kBusPresetNamesMax);
        m_connection.Retain(m_connection.Topics().Sequences(), FormatNameList(names));
    }
}

void BusPublisher::OnTimer(wxTimerEvent&)
{
    Sweep();
}
