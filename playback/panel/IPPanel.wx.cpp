#include "playback/panel/IPPanel.wx.h"

#include <wx/choice.h>

#include <cstdio>
#include <mutex>
#include <system_error>
#include <utility>

#include "app/ControlNames.h"
#include "app/Globals.wx.h"
#include "gldemo/DemoPlayback.wx.h"
#include "playback/panel/NativeVideoWindow.wx.h"
#include "sources/SourceCredentials.h"
#include "playback/panel/PanelMediaFactory.wx.h"
#include "playback/worker/StreamGraphWorker.h"
#include "playback/panel/TileObserver.h"
#include "playback/panel/TileWatch.wx.h"
#include "base/EventLog.h"

namespace {

PanelMouseHandler g_panelMouseHandler = nullptr;

constexpr int kPlayPeriodMs = 33;

const wxColour kBlack(0, 0, 0);
const wxColour kPlayingColour(kPlayingColourRed, kPlayingColourGreen, kPlayingColourBlue);

// The wall's mode value for the device source: the mode choice's selection
// plus 1, read here on the user-interface thread so the worker never has to
// ask for it.
int32_t CurrentModeValue()
{
    auto* choice = FindControl<wxChoice>(control::kSetupMode);
    return (choice ? choice->GetSelection() : 0) + 1;
}

} // namespace

void SetPanelMouseHandler(PanelMouseHandler handler)
{
    g_panelMouseHandler = handler;
}

// The panel a stream worker posts its requests to, until the panel hands that
// playback over or goes: then the link is cut, under the lock the worker
// posts under, so nothing is ever queued on a panel that is gone (and what
// is still queued on a destroyed panel is discarded with it).
class PanelLink {
  public:
    using Request = void (IPPanel::*)(const std::weak_ptr<StreamHost>&);

    explicit PanelLink(IPPanel* panel) : m_panel(panel) {}
    // User-interface thread.
    void Cut()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_panel = nullptr;
    }
    // Any thread: CallAfter only queues (thread-safe) and never waits.
    void Post(Request request, const std::weak_ptr<StreamHost>& stream)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_panel)
            m_panel->CallAfter([panel = m_panel, request, stream] { (panel->*request)(stream); });
    }

  private:
    std::mutex m_mutex;
    IPPanel* m_panel;
};

// The stream worker's requests. Called on the worker thread.
class PanelStreamRequests : public StreamGraphRequests {
  public:
    PanelStreamRequests(std::shared_ptr<PanelLink> link, std::weak_ptr<StreamHost> stream)
        : m_link(std::move(link)), m_stream(std::move(stream))
    {
    }
    void PostPlayingColour() override { m_link->Post(&IPPanel::ShowPlayingColour, m_stream); }
    void PostRefresh() override { m_link->Post(&IPPanel::RefreshForVideo, m_stream); }
    void PostRtpOverTcpRefused() override { m_link->Post(&IPPanel::LearnRtpOverUdp, m_stream); }

  private:
    std::shared_ptr<PanelLink> m_link;
    std::weak_ptr<StreamHost> m_stream;
};

wxDEFINE_EVENT(EVT_PANEL_SOURCE, wxCommandEvent);

// clang-format off
wxBEGIN_EVENT_TABLE(IPPanel, wxPanel)
    EVT_CLOSE(IPPanel::OnClose)
    EVT_MOUSE_EVENTS(IPPanel::OnMouse)
    EVT_PAINT(IPPanel::OnPaint)
wxEND_EVENT_TABLE();
// clang-format on

IPPanel::IPPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, id, pos, size, wxBORDER_RAISED, "panel")
{
    SetBackgroundColour(kBlack);
    // OnPaint paints the background itself, and not over a picture.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_switchTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &IPPanel::OnSwitchTimer, this, m_switchTimer.GetId());
    Bind(wxEVT_SIZE, &IPPanel::OnSize, this);
    WatchTile(this);
}

IPPanel::~IPPanel()
{
    UnwatchTile(this);
    TileGoing();
    // Every path that ends a panel closes it first; a playback still here
    // must let go of this window before it is destroyed all the same.
    EndTile(false);
    EndDemo();
    HandOverStream(false);
}

// ---- playback ------------------------------------------------------------------

void IPPanel::Play(int32_t sourceIndex)
{
    if (!IsUsedSource(g_sourceTable, sourceIndex))
        return;
    Stop(false);
    m_sourceIndex = sourceIndex;
    StartPlayback(kPlayPeriodMs);
}

void IPPanel::StartPlayback(int demoPeriodMs)
{
    // One playback per panel: callers stop first; never drop a running one.
    EndDemo();
    HandOverStream(false);
    SourceEntry row;
    if (g_sourceTable && IsSourceNumber(m_sourceIndex))
        row = (*g_sourceTable)[m_sourceIndex];
    if (row.type == SourceTypeOpenGLDemo) {
        EndTile();
        StartDemo(demoPeriodMs);
    } else {
        StartStreamWorker(row);
    }
    TellSourceChanged();
}

void IPPanel::TellSourceChanged()
{
    wxCommandEvent event(EVT_PANEL_SOURCE, GetId());
    event.SetEventObject(this);
    event.SetInt(m_sourceIndex);
    ProcessWindowEvent(event);
}

void IPPanel::StartDemo(int32_t periodMs)
{
    EndDemo();
    HandOverStream(false);
    m_canvas = CreateDemoCanvas(this);
    m_demoRunning.Set();
    m_tileSince = std::chrono::system_clock::now();
    NotifyTile();
    try {
        m_worker = std::thread(DemoWorkerBody(this, m_canvas, m_demoRunning, periodMs));
    } catch (const std::system_error& error) {
        // No thread: the box stands still but is still drawn.
        m_demoRunning.Clear();
        std::fprintf(stderr, "pxw-manager: panel %d: no demo worker: %s\n", GetId(), error.what());
    }
}

StreamGraphStart IPPanel::MakeStreamStart(const std::shared_ptr<StreamHost>& stream,
                                          int32_t sourceIndex, const SourceEntry& row,
                                          media::StreamKind kind, bool rtpOverUdpFirst)
{
    StreamGraphStart start(PanelMediaFactory(), stream->Cancel());
    start.sourceIndex = sourceIndex;
    start.source = row;
    start.window = stream->Window();
    const wxSize outer = GetSize();
    start.outerWidth = outer.GetWidth();
    start.outerHeight = outer.GetHeight();
    start.mode = CurrentModeValue();
    start.stream = kind;
    start.loopClip =
        RecoverLostStreams() && row.type == SourceTypeLocalFile && !IsNetworkSource(row);
    // Looked up here, on the user-interface thread, and kept in memory after
    // the first time, so a retry does not ask the store again.
    if (IsNetworkSource(row))
        start.credentials = ProgramCredentials().For(sourceIndex);
    start.rtpOverUdpFirst = rtpOverUdpFirst;
    return start;
}

void IPPanel::StartStreamWorker(const SourceEntry& row, bool retry)
{
    const bool recover = RecoverLostStreams();
    m_videoShown = false;
    // A new graph shows its pictures until told otherwise.
    m_graphHidden = false;
    std::shared_ptr<StreamHost> stream =
        MakePanelStreamHost(NativeVideoWindow(this), SpareVideoWindow());

    // A retry plays the stream chosen last; a new source is chosen for from
    // the panel's size. The table is read again here, as the device source
    // does at each connection, so both see the same entry.
    // What was learnt of the device holds until the source is played anew.
    if (!retry)
        m_rtpOverUdpFirst = false;
    if (!retry)
        m_chooser.Start(std::chrono::steady_clock::now(), CurrentTileSize(),
                        SourceHasSubStream(row, device::ProtocolTable::Load("protocols.txt")));
    m_streamKind = m_chooser.Current();
    m_picturesBefore = 0;
    m_picturesNow = 0;
    m_arrivalsBefore = 0;
    m_arrivalsNow = 0;
    StreamGraphStart start =
        MakeStreamStart(stream, m_sourceIndex, row, m_streamKind, m_rtpOverUdpFirst);

    BeginTile(row, retry, recover);
    // Without a thread the panel stays black as after a failed build.
    std::shared_ptr<PanelLink> link = StartWorker(stream, std::move(start));
    if (!link) {
        ReportTile(m_tile.Fault(TileMoment::Now(), {media::StreamFault::Unsupported,
                                                    "no thread for the stream worker"}));
        return;
    }
    m_stream = std::move(stream);
    m_link = std::move(link);
    m_streamWatch.Watch(m_stream);
}

void IPPanel::Stop(bool disconnect)
{
    EndSequence();
    EndDemo();
    // Also a tile that waits for its next attempt, with no playback now.
    EndTile();
    if (!m_stream)
        return;
    // A worker that ended without making a graph left nothing to stop: the
    // panel keeps its source. A worker still building is taken to have one.
    const bool graphless = m_stream->WorkerEnded() && !m_stream->GraphMade();
    HandOverStream(disconnect);
    if (graphless)
        return;
    SetBackgroundColour(kBlack);
    m_sourceIndex = -1;
    Refresh(true);
    TellSourceChanged();
}

void IPPanel::EndDemo()
{
    // The demo worker waits on its flag and ends as soon as it is cleared.
    m_demoRunning.Clear();
    if (m_worker.joinable())
        m_worker.join();
    if (m_canvas) {
        DestroyDemoCanvas(std::exchange(m_canvas, nullptr));
        m_tileSince = std::chrono::system_clock::now();
        NotifyTile();
    }
}

void IPPanel::HandOverStream(bool disconnect, bool again)
{
    HandOverIncoming();
    m_videoShown = false;
    m_streamWatch.Stop();
    RetireStream(std::move(m_stream), std::move(m_link), disconnect, m_sourceIndex, again);
    m_stream.reset();
    m_link.reset();
}

std::shared_ptr<PanelLink> IPPanel::StartWorker(const std::shared_ptr<StreamHost>& stream,
                                                StreamGraphStart start)
{
    auto link = std::make_shared<PanelLink>(this);
    if (!stream->Start(std::move(start), std::make_unique<PanelStreamRequests>(link, stream)))
        return nullptr;
    return link;
}

void IPPanel::RetireStream(std::shared_ptr<StreamHost> stream, std::shared_ptr<PanelLink> link,
                           bool disconnect, int32_t source, bool again)
{
    if (link)
        link->Cut();
    if (!stream)
        return;
    // First, and here: after this nothing of an in-process stream reaches
    // this window, which may be destroyed right after (a host lets go as
    // soon as it reads the request, and one that draws into a window that
    // has gone ends with an X error: it is ending anyway).
    stream->TakeWindowBack();
    const std::string what = "the stream of source " + std::to_string(source);
    if (again)
        stream->RetireForRetry(disconnect, what);
    else
        stream->Retire(disconnect, what);
}

// ---- requests of the stream worker -----------------------------------------------

bool IPPanel::IsCurrentStream(const std::weak_ptr<StreamHost>& stream) const
{
    // A request from a playback that was stopped meanwhile (it may have been
    // queued just before the stop) must not colour the stopped panel.
    const std::shared_ptr<StreamHost> alive = stream.lock();
    return alive && alive == m_stream;
}

void IPPanel::ShowPlayingColour(const std::weak_ptr<StreamHost>& stream)
{
    if (!IsCurrentStream(stream))
        return;
    m_videoShown = true;
    SetBackgroundColour(kPlayingColour);
}

void IPPanel::RefreshForVideo(const std::weak_ptr<StreamHost>& stream)
{
    if (IsCurrentStream(stream))
        Refresh(true);
}

void IPPanel::LearnRtpOverUdp(const std::weak_ptr<StreamHost>& stream)
{
    const std::shared_ptr<StreamHost> alive = stream.lock();
    // The next step of a sequence speaks to a device of its own.
    if (alive && alive == m_incoming && m_incomingStep) {
        m_incomingRtpOverUdp = true;
        return;
    }
    // The stream being switched to speaks to the same device.
    if (!alive || (alive != m_stream && alive != m_incoming) || m_rtpOverUdpFirst)
        return;
    m_rtpOverUdpFirst = true;
    WriteProgramLog(TileName() + " \xC2\xB7 " + m_tileLabel +
                    ": the device refuses RTP over TCP; it is asked for RTP over UDP from now "
                    "on, until the source is played anew");
}

// ---- events ----------------------------------------------------------------------

void IPPanel::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    // The sink draws straight into this window, which the toolkit paints
    // without a buffer (NativeVideoWindow): once pictures come, nothing is
    // painted over them, and the sink is asked to draw its last one again
    // for what the server may have lost. A new size brings a paint too (GTK
    // redraws a widget at every new allocation, smaller or larger), and
    // that is how the sink learns of it.
    // Pictures count from the sink, whether or not the playing colour was
    // taken yet: a paint that comes first must not cover them either.
    if (!PicturesShown()) {
        dc.SetBackground(wxBrush(GetBackgroundColour()));
        dc.Clear();
    }
    if (m_videoShown)
        CallAfter(&IPPanel::RepaintVideo);
}

bool IPPanel::PicturesShown() const
{
    if (!m_stream || !m_stream->WorkerEnded())
        return false;
    const std::shared_ptr<media::StreamHealth> health = m_stream->Health();
    return health && health->Frames() > 0;
}

void IPPanel::RepaintVideo()
{
    if (m_videoShown && m_stream && m_stream->WorkerEnded())
        m_stream->RepaintVideo();
}

void IPPanel::OnMouse(wxMouseEvent& event)
{
    if (g_panelMouseHandler)
        g_panelMouseHandler(*this, event);
}

void IPPanel::OnClose(wxCloseEvent&)
{
    TileGoing();
    EndTile(false);
    EndDemo();
    HandOverStream(false);
    g_panels.remove(this);
    Destroy();
}
