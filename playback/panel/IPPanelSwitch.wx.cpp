// The video panel switching between a device's main stream and its
// sub-stream as the tile's size changes. The switch never shows black: the
// new stream is built beside the old one and draws into an unmapped window
// of the panel's size (where its sink clears the window and learns the size
// to scale to) until it has a picture; then, on this thread, the new
// renderer takes the panel's window over, the old one lets go of it and the
// new one repaints its last picture at once. The two share the panel only
// for those few calls, and the old one never draws there again. To the
// tile the switch is no event: the old stream's pictures count until the
// new one's take over. The next step of a sequence comes in the same way,
// another source instead of another stream of the same one; it waits with
// its picture for the end of the dwell of the step that shows.

#include "playback/panel/IPPanel.wx.h"

#include <string>
#include <utility>

#include "app/Globals.wx.h"
#include "base/EventLog.h"
#include "gldemo/DemoPlayback.wx.h"
#include "playback/panel/NativeVideoWindow.wx.h"
#include "playback/panel/PanelMediaFactory.wx.h"
#include "playback/worker/StreamGraphWorker.h"
#include "playback/tile/TileCaption.h"

namespace {

// How often a switch under way is looked at: the old and the new stream
// draw at most this long side by side (into different windows).
constexpr int kSwitchPollMs = 20;
// A stream switched to that shows no picture within this long is given up;
// the tile stays on the stream it plays.
constexpr std::chrono::seconds kSwitchWait{10};
// How long an announced size is awaited: a window manager places a window
// within a few hundred milliseconds.
constexpr std::chrono::seconds kSizeJumpWait{3};

std::string SizeText(const TileSize& size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

} // namespace

TileSize IPPanel::CurrentTileSize() const
{
    const wxSize size = GetClientSize();
    return TileSize{size.GetWidth(), size.GetHeight()};
}

void IPPanel::OnSize(wxSizeEvent& event)
{
    event.Skip();
    // The demo's canvas covers the whole panel, whatever its size.
    if (m_canvas)
        FitDemoCanvas(m_canvas, GetSize());
    ConsiderSwitch();
}

void IPPanel::TakeNextSizeAtOnce(std::optional<media::StreamKind> back)
{
    m_sizeJump = SizeJump{GetSize(), back, std::chrono::steady_clock::now() + kSizeJumpWait};
}

void IPPanel::ConsiderSwitch()
{
    // Only a tile that plays can switch; the chooser keeps its choice
    // meanwhile, and a retry plays what it chose.
    // A sequence's next step being connected has the staging window.
    if (m_incomingStep || !m_stream || !m_stream->WorkerEnded() || !m_chooser.HasSubStream() ||
        m_tile.State() != TileState::Live || !g_sourceTable ||
        !IsUsedSource(g_sourceTable, m_sourceIndex))
        return;
    const media::StreamKind before = m_chooser.Current();
    const auto now = std::chrono::steady_clock::now();
    std::optional<media::StreamKind> wanted;
    if (m_sizeJump && now < m_sizeJump->until && GetSize() != m_sizeJump->from) {
        const std::optional<media::StreamKind> back = m_sizeJump->back;
        m_sizeJump.reset();
        wanted = m_chooser.Jumped(now, CurrentTileSize(), back);
    } else {
        if (m_sizeJump && now >= m_sizeJump->until)
            m_sizeJump.reset();
        wanted = m_chooser.Observe(now, CurrentTileSize());
    }
    if (!wanted)
        return;
    if (m_incoming) {
        // Back to what still shows: the stream under way is not needed.
        if (*wanted == m_streamKind)
            AbandonSwitch("");
        return;
    }
    const TileSize size = CurrentTileSize();
    m_switchReason = std::string(before == media::StreamKind::Sub ? "the tile grew to "
                                                                  : "the tile shrank to ") +
                     SizeText(size);
    BeginSwitch(*wanted);
}

void IPPanel::BeginSwitch(media::StreamKind kind)
{
    if (!BeginIncoming(m_sourceIndex, (*g_sourceTable)[m_sourceIndex], kind, m_rtpOverUdpFirst)) {
        m_chooser.SwitchFailed(m_streamKind);
        WriteProgramLog(TileName() + " · " + m_tileLabel + ": stays on the " +
                        StreamKindName(m_streamKind) + ": no thread for the " +
                        StreamKindName(kind));
    }
}

bool IPPanel::BeginIncoming(int32_t source, const SourceEntry& row, media::StreamKind kind,
                            bool rtpOverUdpFirst)
{
    if (!m_staging)
        m_staging = std::make_unique<StagingVideoWindow>();
    const TileSize size = CurrentTileSize();
    const media::NativeWindow staging = m_staging->Sized(size.width, size.height);
    std::shared_ptr<StreamHost> incoming = MakePanelStreamHost(staging, SpareVideoWindow());
    StreamGraphStart start = MakeStreamStart(incoming, source, row, kind, rtpOverUdpFirst);
    std::shared_ptr<PanelLink> link = StartWorker(incoming, std::move(start));
    if (!link)
        return false;
    m_incoming = std::move(incoming);
    m_incomingLink = std::move(link);
    m_incomingWatch.Watch(m_incoming);
    m_incomingKind = kind;
    m_switchStarted = std::chrono::steady_clock::now();
    m_switchTimer.Start(kSwitchPollMs);
    return true;
}

void IPPanel::OnSwitchTimer(wxTimerEvent&)
{
    if (!m_incoming) {
        m_switchTimer.Stop();
        return;
    }
    m_incoming->Service();
    if (!m_incoming) // the service ended the switch
        return;
    const std::shared_ptr<media::StreamHealth> health = m_incoming->Health();
    // A sequence's next step waits, with its picture, for the end of the
    // dwell of the one that shows.
    const bool ready = health && health->Frames() > 0 && m_incoming->HasRenderer();
    if (ready && (!m_incomingStep || m_sequenceClock.ChangeDue(std::chrono::steady_clock::now(),
                                                               CurrentStepPlays()))) {
        CompleteSwitch();
        return;
    }
    if (health) {
        if (const std::optional<media::StreamFaultReport> fault = health->Fault()) {
            AbandonSwitch(std::string(media::StreamFaultCaption(fault->fault)) + ": " +
                          FaultDetailText(fault->detail));
            return;
        }
    }
    if (m_incoming->WorkerEnded() && !m_incoming->GraphRuns()) {
        AbandonSwitch("the stream could not be built");
        return;
    }
    if (!ready && std::chrono::steady_clock::now() - m_switchStarted > kSwitchWait)
        AbandonSwitch("no picture");
}

void IPPanel::CompleteSwitch()
{
    m_switchTimer.Stop();
    // The new renderer takes the panel's window over, then the old one lets
    // go of it (after this it draws nothing here), and the new one draws its
    // picture at once: the old picture stays on the screen until the new
    // one covers it, and a picture the old one put there in between is
    // covered too.
    if (!m_incoming->MoveWindow(NativeVideoWindow(this))) {
        AbandonSwitch("its renderer cannot draw into the tile");
        return;
    }
    const int32_t oldSource = m_sourceIndex;
    std::shared_ptr<StreamHost> old = std::move(m_stream);
    std::shared_ptr<PanelLink> oldLink = std::move(m_link);
    if (old)
        old->TakeWindowBack();
    // A sequence's demo step before: its canvas goes once the new picture
    // lies in the window below it.
    EndDemo();
    m_streamWatch = std::move(m_incomingWatch);
    m_stream = std::move(m_incoming);
    m_link = std::move(m_incomingLink);
    m_incoming.reset();
    m_incomingLink.reset();
    m_stream->RepaintVideo();
    const std::optional<size_t> step = std::exchange(m_incomingStep, std::nullopt);
    const int32_t stepSource = std::exchange(m_incomingSource, -1);
    const bool stepRtpOverUdp = std::exchange(m_incomingRtpOverUdp, false);
    m_videoShown = true;
    // The new graph shows its pictures until told otherwise.
    m_graphHidden = false;
    if (step) {
        AdoptStep(*step, stepSource, m_incomingKind, stepRtpOverUdp);
        RetireStream(std::move(old), std::move(oldLink), false, oldSource);
        return;
    }
    if (old) {
        if (const std::shared_ptr<media::StreamHealth> health = old->Health()) {
            m_picturesNow = health->Frames() + health->Unseen();
            m_arrivalsNow = health->Arrivals();
        }
    }
    m_picturesBefore += m_picturesNow;
    m_picturesNow = 0;
    m_arrivalsBefore += m_arrivalsNow;
    m_arrivalsNow = 0;
    m_streamKind = m_incomingKind;
    WriteProgramLog(TileName() + " · " + m_tileLabel + ": " + StreamKindName(m_streamKind) + ", " +
                    m_switchReason);
    RetireStream(std::move(old), std::move(oldLink), false, oldSource);
}

void IPPanel::AbandonSwitch(const std::string& why)
{
    if (m_incomingStep) {
        const size_t step = *m_incomingStep;
        const int32_t source = m_incomingSource;
        HandOverIncoming();
        StepFailed(step, source, why.empty() ? "given up" : why);
        return;
    }
    const media::StreamKind kind = m_incomingKind;
    HandOverIncoming();
    // Dropped because the tile went back: the chooser is on the stream that
    // shows again and may switch later.
    if (why.empty())
        return;
    m_chooser.SwitchFailed(m_streamKind);
    WriteProgramLog(TileName() + " · " + m_tileLabel + ": stays on the " +
                    StreamKindName(m_streamKind) + ": the " + StreamKindName(kind) +
                    " does not play: " + why);
}

void IPPanel::FallBackFromSubStream(const media::StreamFaultReport& fault)
{
    // Once per failed attempt: the fault stays on the stream's health.
    if (m_streamKind != media::StreamKind::Sub || m_chooser.Current() != media::StreamKind::Sub ||
        !FaultOfTheStreamItself(fault.fault))
        return;
    m_chooser.SwitchFailed(media::StreamKind::Main);
    WriteProgramLog(TileName() + " · " + m_tileLabel +
                    ": the main stream from the next attempt: the sub-stream does not play: " +
                    media::StreamFaultCaption(fault.fault) + ": " + FaultDetailText(fault.detail));
}

void IPPanel::HandOverIncoming()
{
    m_switchTimer.Stop();
    m_incomingWatch.Stop();
    const int32_t source = m_incomingStep ? m_incomingSource : m_sourceIndex;
    m_incomingStep.reset();
    m_incomingSource = -1;
    m_incomingRtpOverUdp = false;
    if (!m_incoming && !m_incomingLink)
        return;
    RetireStream(std::move(m_incoming), std::move(m_incomingLink), false, source);
    m_incoming.reset();
    m_incomingLink.reset();
}
