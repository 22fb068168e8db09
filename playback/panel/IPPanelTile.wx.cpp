// The video panel as a tile that tells what it shows: its state, the strip
// that shows it, the log lines, and the recovery of a lost stream.

#include "playback/panel/IPPanel.wx.h"
#include "playback/panel/TileObserver.h"

#include <wx/frame.h>

#include <algorithm>

#include "app/Globals.wx.h"
#include "base/EventLog.h"
#include "playback/worker/StreamGraphWorker.h"
#include "playback/tile/TileCaption.h"
#include "playback/tile/TileMarker.wx.h"
#include "sources/SourceNames.h"

namespace {

TileMarker::Tone ToneOf(const TileStatus& tile, bool network)
{
    switch (tile.State()) {
    case TileState::Slow:
        // Pictures left out to keep up with the machine: a wall that asks
        // more than the computer can do shows fewer pictures on purpose, and
        // its cameras are not to blame.
        return tile.PaceNow().shedding ? TileMarker::Tone::Neutral : TileMarker::Tone::Warning;
    case TileState::Stalled:
        return TileMarker::Tone::Warning;
    case TileState::Failed:
        // A local clip that played to its end did nothing wrong.
        if (!network && tile.Reason() && tile.Reason()->fault == media::StreamFault::Ended)
            return TileMarker::Tone::Neutral;
        return TileMarker::Tone::Fault;
    case TileState::Retrying:
        return TileMarker::Tone::Fault;
    default:
        return TileMarker::Tone::Neutral;
    }
}

TileObserver* g_tileObserver = nullptr;

} // namespace

void SetTileObserver(TileObserver* observer)
{
    g_tileObserver = observer;
}

void IPPanel::NotifyTile()
{
    if (g_tileObserver && !m_tileGone)
        g_tileObserver->TileChanged(*this);
}

void IPPanel::TileGoing()
{
    if (m_tileGone)
        return;
    m_tileGone = true;
    if (g_tileObserver)
        g_tileObserver->TileGone(*this);
}

void IPPanel::SetTileBadge(const std::string& badge)
{
    if (badge == m_tileBadge)
        return;
    m_tileBadge = badge;
    PresentTile(TileMoment::Now(), false);
    NotifyTile();
}

std::string IPPanel::TileName() const
{
    if (GetParent() == g_workspace) {
        const auto at = std::find(g_panels.begin(), g_panels.end(), this);
        const long number = at == g_panels.end() ? 0 : std::distance(g_panels.begin(), at) + 1;
        return "workspace panel " + std::to_string(number);
    }
    const wxRect r = KnownScreenRect();
    return "wall window at " + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
           std::to_string(r.width) + "x" + std::to_string(r.height);
}

wxRect IPPanel::KnownScreenRect() const
{
    wxPoint at = GetPosition();
    const wxWindow* window = GetParent();
    for (; window && !window->IsTopLevel(); window = window->GetParent())
        at += window->GetPosition() + window->GetClientAreaOrigin();
    if (window)
        at += window->GetPosition() + window->GetClientAreaOrigin();
    return wxRect(at, GetSize());
}

void IPPanel::ReportTile(const std::optional<TileTransition>& change)
{
    if (!change)
        return;
    WriteProgramLog(TileLogLine(TileName(), m_tileLabel, *change));
    m_tileSince = std::chrono::system_clock::now();
    NotifyTile();
}

void IPPanel::BeginTile(const SourceEntry& row, bool retry, bool recover)
{
    const TileMoment now = TileMoment::Now();
    m_tileType = row.type;
    m_tileAddress = row.address;
    m_tileLabel = SourceLabel(row);
    m_tileNetwork = IsNetworkSource(row);
    if (!retry)
        m_hostLost = false;
    if (retry)
        ReportTile(m_tile.AttemptStarted(now));
    else
        ReportTile(m_tile.Start(now, recover && m_tileNetwork));
    PresentTile(now, false);
}

void IPPanel::RelabelTile()
{
    // The row may have changed since the source started; the label keeps
    // saying what plays, with the name as it is now. The strip shows it at
    // the next reading.
    if (m_sequence) {
        RelabelStep();
        return;
    }
    m_tileLabel = TileLabel(m_sourceIndex, m_tileType, m_tileAddress, SourceName(m_sourceIndex));
}

void IPPanel::EndTile(bool present)
{
    if (m_tile.State() == TileState::Empty || m_tile.State() == TileState::Stopped)
        return;
    ReportTile(m_tile.Stop(TileMoment::Now()));
    if (present)
        PresentTile(TileMoment::Now(), false);
}

void IPPanel::SetHidden(bool hidden)
{
    m_hidden = hidden;
    ApplyHidden();
}

void IPPanel::ApplyHidden()
{
    // The graph is the worker's until it ended; one built while the panel
    // was hidden shows a picture or two until the next reading.
    if (m_graphHidden == m_hidden || !m_stream || !m_stream->WorkerEnded() ||
        !m_stream->GraphMade() || !m_stream->GraphRuns())
        return;
    m_stream->SetHidden(m_hidden);
    m_graphHidden = m_hidden;
}

void IPPanel::UpdateTile(const TileMoment& now, bool pointed, bool recover)
{
    // A host process says what it has to say when it does; what it counts,
    // and whether it is still there, is read here.
    if (m_stream)
        m_stream->Service();
    if (m_incoming)
        m_incoming->Service();
    ApplyHidden();
    if (m_stream && m_stream->WorkerEnded()) {
        if (m_stream->GraphRuns())
            m_tile.GraphRunning(now);
        const std::shared_ptr<media::StreamHealth> health = m_stream->Health();
        // Pictures that came while nobody could see the tile were not shown
        // on purpose: they count as signs of life all the same, so a hidden
        // tile is not taken for a stalled one, and one whose camera dies
        // while hidden still stalls.
        if (health) {
            m_tile.Pace(now, health->NominalRate(), health->Shedding() != media::ShedLevel::None,
                        !m_hidden);
            m_picturesNow = health->Frames() + health->Unseen();
            m_arrivalsNow = health->Arrivals();
            m_tile.Arrivals(now, m_arrivalsBefore + m_arrivalsNow);
            ReportTile(m_tile.Pictures(now, TilePictures(m_picturesNow)));
        }
        std::optional<media::StreamFaultReport> fault;
        if (health)
            fault = health->Fault();
        // Only what the stream itself said: a graph that was not built says
        // nothing of which stream is to blame.
        if (fault)
            FallBackFromSubStream(*fault);
        if (!fault && !m_stream->GraphRuns())
            fault = media::StreamFaultReport{media::StreamFault::Unsupported,
                                             "the stream could not be built"};
        if (fault && (fault->fault == media::StreamFault::Crashed ||
                      fault->fault == media::StreamFault::OutOfMemory))
            m_hostLost = true;
        if (fault)
            ReportTile(m_tile.Fault(now, *fault));
    }
    // The setting may change while the source plays: only the retrying
    // follows it, never what the tile shows.
    ReportTile(m_tile.SetRetryable(now, recover && Retryable()));
    ReportTile(m_tile.Tick(now));
    // A lost stream goes as soon as its tile waits to try again: left to
    // itself it keeps trying on its own (rtspsrc connects again when a lost
    // session's camera comes back), and its host takes it down meanwhile,
    // to serve the next attempt.
    if (m_tile.State() == TileState::Retrying && m_stream)
        LetLostStreamGo();
    // A stream being switched to (a sequence's next step above all) is not
    // thrown away for a retry: the retry comes once it took over or failed.
    if (recover && m_tile.RetryDue(now) && !m_incoming)
        RetryStream();
    else
        ConsiderSwitch();
    AdvanceSequence(now.steady);
    PresentTile(now, pointed);
}

void IPPanel::RetryStream()
{
    if (!g_sourceTable || !IsUsedSource(g_sourceTable, m_sourceIndex)) {
        EndTile();
        return;
    }
    LetLostStreamGo();
    StartStreamWorker((*g_sourceTable)[m_sourceIndex], true);
}

void IPPanel::LetLostStreamGo()
{
    // With its device session; the tile is black until the next attempt
    // shows a picture. What of it can serve that attempt is kept for it.
    if (m_stream || m_incoming)
        HandOverStream(true, true);
    SetBackgroundColour(*wxBLACK);
    Refresh(true);
}

void IPPanel::PresentTile(const TileMoment& now, bool pointed)
{
    // With recovery on or off: a stream that failed is not retried without
    // it, but its tile says so all the same, and a frozen picture never
    // passes for a live one.
    // A sequence's step that could not play says so for a moment, over the
    // picture of the step that shows.
    if (m_stepNotice && now.steady >= m_stepNotice->until)
        m_stepNotice.reset();
    if (m_stepNotice) {
        if (!m_marker)
            m_marker = new TileMarker(this); // a child window: the panel owns it
        m_marker->Present(TileMarker::Tone::Fault, wxString::FromUTF8(m_stepNotice->status),
                          wxString::FromUTF8(m_stepNotice->label));
        return;
    }
    const TileState state = m_tile.State();
    const bool badged = !m_tileBadge.empty();
    const bool shown = badged || (state != TileState::Empty && state != TileState::Stopped);
    if (!shown) {
        if (m_marker)
            m_marker->Present(TileMarker::Tone::Neutral, "", "");
        return;
    }
    if (!m_marker)
        m_marker = new TileMarker(this); // a child window: the panel owns it
    const bool label = badged || pointed || m_tile.LabelDue(now) || SequencePaused();
    std::string status = shown && state != TileState::Empty && state != TileState::Stopped
                             ? TileStatusLine(m_tile, now)
                             : std::string();
    if (badged)
        status = status.empty() ? m_tileBadge : m_tileBadge + " \xC2\xB7 " + status;
    m_marker->Present(badged ? TileMarker::Tone::Fault : ToneOf(m_tile, Retryable()),
                      wxString::FromUTF8(status),
                      label ? wxString::FromUTF8(m_tileLabel) : wxString());
}
