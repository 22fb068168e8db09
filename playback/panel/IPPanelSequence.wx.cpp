// The video panel playing a sequence: each step's source for its dwell,
// round and round. The next step is connected beside the one that shows,
// by the same staging as a switch between a device's streams
// (IPPanelSwitch.wx.cpp), and takes the tile over with its first picture
// once the dwell ends; a step that cannot play is passed over, said in the
// log and, for a moment, on the tile. When no other step plays, the one
// that shows stays (a failed one is tried again as any tile's is), and the
// others are tried again after a while (SequenceClock).

#include "playback/panel/IPPanel.wx.h"

#include <algorithm>
#include <utility>

#include "app/Globals.wx.h"
#include "base/EventLog.h"
#include "base/LogText.h"
#include "playback/device/ProtocolTable.h"
#include "playback/panel/StreamChoice.h"
#include "playback/tile/TileCaption.h"
#include "playback/worker/StreamGraphWorker.h"
#include "sources/SourceNames.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSequenceDemoPeriodMs = 33;
// How long the strip of a step that could not play stays on the tile.
constexpr std::chrono::seconds kStepNoticeFor{4};

std::vector<SequenceClock::Dwell> DwellsOf(const TileSequence& sequence)
{
    std::vector<SequenceClock::Dwell> dwells;
    for (const SequenceStep& step : sequence.steps)
        dwells.push_back(std::max<SequenceClock::Dwell>(step.dwell, kMinSequenceDwell));
    return dwells;
}

SourceEntry RowOf(int32_t source)
{
    if (!g_sourceTable || !IsSourceNumber(source))
        return {};
    return (*g_sourceTable)[source];
}

// The source's own part of a tile's label, for a step of a sequence as for
// a source played alone: the one place it is made.
std::string SourcePart(int32_t source, const SourceEntry& row)
{
    return TileLabel(source, row.type, row.address, SourceName(source));
}

// The first word of a reason ("refused: 401 Unauthorized" -> "refused"),
// short enough for the strip.
std::string ShortReason(const std::string& why)
{
    return why.substr(0, why.find(':'));
}

} // namespace

std::string IPPanel::SourceLabel(const SourceEntry& row) const
{
    if (!m_sequence)
        return SourcePart(m_sourceIndex, row);
    return StepLabel(m_sequenceClock.Current(), m_sourceIndex, row);
}

std::string IPPanel::StepLabel(size_t step, int32_t source, const SourceEntry& row) const
{
    if (!m_sequence)
        return SourcePart(source, row);
    return SequenceTileLabel(LogField(m_sequence->name), step, m_sequence->steps.size(),
                             SourcePart(source, row),
                             step == m_sequenceClock.Current() && m_sequenceClock.Paused());
}

bool IPPanel::PlaySequence(TileSequence sequence, size_t first, bool paused)
{
    const size_t count = sequence.steps.size();
    std::optional<size_t> start;
    for (size_t i = 0; i < count && !start; ++i) {
        const size_t step = (first + i) % count;
        if (IsUsedSource(g_sourceTable, sequence.steps[step].source))
            start = step;
    }
    if (!start) {
        WriteProgramLog(TileName() + ": the sequence " + LogField(sequence.name) +
                        " does not play: none of its sources is configured");
        return false;
    }
    Stop(false);
    m_freeStepLogged.assign(count, false);
    m_sequenceClock = SequenceClock(DwellsOf(sequence));
    m_sequenceClock.Start(Clock::now(), *start, paused);
    m_sequence = std::move(sequence);
    m_sourceIndex = m_sequence->steps[*start].source;
    WriteProgramLog(TileName() + ": plays the sequence " + LogField(m_sequence->name) + " (" +
                    std::to_string(count) + " steps) from step " + std::to_string(*start + 1) +
                    (paused ? ", paused" : ""));
    StartPlayback(kSequenceDemoPeriodMs);
    return true;
}

void IPPanel::EndSequence()
{
    if (!m_sequence)
        return;
    if (m_incomingStep)
        HandOverIncoming();
    m_sequence.reset();
    m_sequenceClock = SequenceClock();
    m_stepNotice.reset();
    m_freeStepLogged.clear();
}

bool IPPanel::CurrentStepPlays() const
{
    if (m_canvas)
        return true;
    switch (m_tile.State()) {
    case TileState::Retrying:
    case TileState::Failed:
    case TileState::Empty:
    case TileState::Stopped:
        return false;
    default:
        return true;
    }
}

void IPPanel::AdvanceSequence(Clock::time_point now)
{
    // One stream at a time is connected beside the one that shows: a
    // switch of the same source's streams finishes first.
    if (!m_sequence || m_incoming)
        return;
    const bool plays = CurrentStepPlays();
    for (size_t tries = 0; tries < m_sequence->steps.size(); ++tries) {
        if (!m_sequenceClock.PrepareDue(now, plays))
            return;
        const size_t step = m_sequenceClock.Candidate();
        if (step == m_sequenceClock.Current())
            return;
        const int32_t source = m_sequence->steps[step].source;
        if (!IsUsedSource(g_sourceTable, source)) {
            // A free row is no fault: said once, not shown.
            if (step < m_freeStepLogged.size() && !m_freeStepLogged[step]) {
                m_freeStepLogged[step] = true;
                WriteProgramLog(TileName() + " \xC2\xB7 " + StepLabel(step, source, RowOf(source)) +
                                ": skipped: source " + std::to_string(source) +
                                " is not configured");
            }
            m_sequenceClock.CandidateFailed(now);
            continue;
        }
        if (RowOf(source).type == SourceTypeOpenGLDemo) {
            // The demo needs no connecting: it takes over when due.
            if (m_sequenceClock.ChangeDue(now, plays))
                ShowDemoStep(now);
            return;
        }
        BeginStep(step);
        return;
    }
}

void IPPanel::BeginStep(size_t step)
{
    const int32_t source = m_sequence->steps[step].source;
    const SourceEntry row = RowOf(source);
    const bool sub = SourceHasSubStream(row, device::ProtocolTable::Load("protocols.txt"));
    const media::StreamKind kind = StartingStream(CurrentTileSize(), sub);
    if (!BeginIncoming(source, row, kind, false)) {
        StepFailed(step, source, "no thread for its stream");
        return;
    }
    m_incomingStep = step;
    m_incomingSource = source;
    m_incomingRtpOverUdp = false;
}

void IPPanel::ShowDemoStep(Clock::time_point now)
{
    const size_t step = m_sequenceClock.Candidate();
    m_sequenceClock.Changed(now);
    m_freeStepLogged[step] = false;
    // The stream that showed goes without a word: a step change is no
    // change of the tile's state.
    m_tile.Clear(TileMoment::Now());
    HandOverStream(false);
    m_sourceIndex = m_sequence->steps[step].source;
    StartDemo(kSequenceDemoPeriodMs);
    PresentTile(TileMoment::Now(), false);
}

void IPPanel::AdoptStep(size_t step, int32_t source, media::StreamKind kind, bool rtpOverUdpFirst)
{
    const Clock::time_point now = Clock::now();
    const SourceEntry row = RowOf(source);
    m_sourceIndex = source;
    m_sequenceClock.Changed(now);
    if (step < m_freeStepLogged.size())
        m_freeStepLogged[step] = false;
    m_chooser.Adopt(now, CurrentTileSize(),
                    SourceHasSubStream(row, device::ProtocolTable::Load("protocols.txt")), kind);
    m_streamKind = m_chooser.Current();
    // What was learnt of the last step's device is not this one's.
    m_rtpOverUdpFirst = rtpOverUdpFirst;
    m_hostLost = false;
    m_picturesBefore = 0;
    m_picturesNow = 0;
    m_arrivalsBefore = 0;
    m_arrivalsNow = 0;
    m_tileNetwork = IsNetworkSource(row);
    m_tileLabel = SourceLabel(row);
    // The tile starts afresh on the new source, live at once: it shows its
    // picture already. A step change is no change of state for the log.
    const TileMoment moment = TileMoment::Now();
    m_tile.Start(moment, RecoverLostStreams() && m_tileNetwork);
    m_tile.GraphRunning(moment);
    if (const std::shared_ptr<media::StreamHealth> health = m_stream->Health())
        m_tile.Pictures(moment, health->Frames() + health->Unseen());
    PresentTile(moment, false);
}

void IPPanel::StepFailed(size_t step, int32_t source, const std::string& why)
{
    if (!m_sequence)
        return;
    const Clock::time_point now = Clock::now();
    const std::string label = StepLabel(step, source, RowOf(source));
    WriteProgramLog(TileName() + " \xC2\xB7 " + label + ": skipped: " + why);
    m_stepNotice = StepNotice{ShortReason(why) + " \xC2\xB7 skipped", label, now + kStepNoticeFor};
    if (m_sequenceClock.CandidateFailed(now))
        WriteProgramLog(TileName() + ": no other step of the sequence " +
                        LogField(m_sequence->name) + " plays; they are tried again in " +
                        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                           std::max<SequenceClock::Dwell>(
                                               SequenceTimings{}.roundWait,
                                               m_sequence->steps[m_sequenceClock.Current()].dwell))
                                           .count()) +
                        " s");
    PresentTile(TileMoment::Now(), false);
}

void IPPanel::RelabelStep()
{
    if (!m_sequence)
        return;
    m_tileLabel = SourceLabel(RowOf(m_sourceIndex));
    PresentTile(TileMoment::Now(), false);
}

void IPPanel::PauseSequence()
{
    if (!m_sequence || m_sequenceClock.Paused())
        return;
    m_sequenceClock.Pause(Clock::now());
    // Nothing takes over while paused: the step being connected goes.
    if (m_incomingStep && !m_sequenceClock.Skipping())
        HandOverIncoming();
    RelabelStep();
    WriteProgramLog(TileName() + " \xC2\xB7 " + m_tileLabel + ": sequence paused");
}

void IPPanel::ResumeSequence()
{
    if (!m_sequence || !m_sequenceClock.Paused())
        return;
    m_sequenceClock.Resume(Clock::now());
    RelabelStep();
    WriteProgramLog(TileName() + " \xC2\xB7 " + m_tileLabel + ": sequence resumed");
}

void IPPanel::NextSequenceStep()
{
    if (!m_sequence || m_sequence->steps.size() < 2)
        return;
    m_sequenceClock.Skip();
    AdvanceSequence(Clock::now());
}

void IPPanel::SourceRemoved(int32_t n)
{
    if (!m_sequence) {
        if (m_sourceIndex == n)
            Stop(false);
        return;
    }
    if (m_incomingStep && m_incomingSource == n)
        HandOverIncoming();
    if (m_sourceIndex != n)
        return;
    const size_t current = m_sequenceClock.Current();
    bool another = false;
    for (size_t step = 0; step < m_sequence->steps.size(); ++step)
        another = another || (step != current && m_sequence->steps[step].source != n &&
                              IsUsedSource(g_sourceTable, m_sequence->steps[step].source));
    if (!another) {
        Stop(false);
        return;
    }
    // The removed source shows until the next step has its picture.
    m_sequenceClock.Skip();
    AdvanceSequence(Clock::now());
}
