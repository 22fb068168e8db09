#include "playback/IPPanel.wx.h"

#include <wx/choice.h>

#include <system_error>

#include "app/ControlNames.h"
#include "app/Globals.wx.h"
#include "gldemo/DemoPlayback.wx.h"
#include "playback/NativeVideoWindow.wx.h"
#include "playback/PanelMediaFactory.wx.h"
#include "playback/StreamGraphWorker.h"

namespace {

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

// The stream worker's requests, posted to the panel. Called on the worker
// thread: CallAfter only queues (thread-safe) and never waits. The panel
// joins its worker before it is destroyed, so it is alive while the worker
// queues, and a destroyed panel discards what is still queued for it.
class PanelStreamRequests : public StreamGraphRequests {
  public:
    PanelStreamRequests(IPPanel* panel, media::CancellationPtr worker)
        : m_panel(panel), m_worker(std::move(worker))
    {
    }
    void PostPlayingColour() override
    {
        m_panel->CallAfter(
            [panel = m_panel, worker = m_worker] { panel->ShowPlayingColour(worker); });
    }
    void PostRefresh() override
    {
        m_panel->CallAfter(
            [panel = m_panel, worker = m_worker] { panel->RefreshForVideo(worker); });
    }

  private:
    IPPanel* m_panel;
    media::CancellationPtr m_worker;
};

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
}

IPPanel::~IPPanel()
{
    // Every path that ends a panel closes it first, which ends the worker; a
    // worker still running here would otherwise outlive the fields it writes.
    if (m_worker.joinable())
        EndWorker();
    ReleaseGraphFields();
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
    // One worker per panel: callers stop first; never drop a running thread.
    if (m_worker.joinable())
        EndWorker();
    SourceEntry row;
    if (g_sourceTable && IsSourceNumber(m_sourceIndex))
        row = (*g_sourceTable)[m_sourceIndex];
    if (row.type == SourceTypeOpenGLDemo) {
        StartDemoPlayback(this, demoPeriodMs);
        return;
    }
    StartStreamWorker(row);
}

void IPPanel::StartStreamWorker(const SourceEntry& row)
{
    m_cancel = std::make_shared<media::Cancellation>();
    m_workerFinished.store(false);
    m_videoShown = false;

    StreamGraphStart start(PanelMediaFactory(), m_cancel);
    start.sourceIndex = m_sourceIndex;
    start.source = row;
    start.window = NativeVideoWindow(this);
    const wxSize outer = GetSize();
    start.outerWidth = outer.GetWidth();
    start.outerHeight = outer.GetHeight();
    start.mode = CurrentModeValue();

    try {
        m_worker = std::thread([this, start = std::move(start)] {
            StreamGraphFields fields{m_graph, m_sourceFilter, m_renderer, m_windowless};
            PanelStreamRequests requests(this, start.cancel);
            StreamGraphWorker(start, fields, requests);
            m_workerFinished.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        // No thread: the panel stays black as after a failed build.
    }
}

void IPPanel::Stop(bool disconnect)
{
    EndWorker();
    if (!m_graph)
        return;
    SetBackgroundColour(kBlack);
    m_videoShown = false;
    if (const auto control = m_graph->QueryMediaControl())
        control->Stop();
    if (disconnect && m_sourceFilter) {
        if (const auto device = m_sourceFilter->QueryDeviceSourceControl())
            device->Disconnect();
    }
    DismantleGraph();
    m_sourceIndex = -1;
    Refresh(true);
}

void IPPanel::EndWorker()
{
    // A worker waiting for a camera that never answers would hold the join
    // for as long as the connection attempt lasts; cancelling first makes it
    // give up at once. A worker that has already ended ignores it.
    if (m_cancel)
        m_cancel->Cancel();
    if (m_worker.joinable()) {
        m_demoRunning = 0;
        m_worker.join();
    }
    m_cancel.reset();
    if (m_canvas)
        DestroyDemoCanvas(this);
}

void IPPanel::DismantleGraph()
{
    if (m_graph) {
        if (m_renderer)
            m_graph->RemoveFilter(m_renderer);
        if (m_sourceFilter)
            m_graph->RemoveFilter(m_sourceFilter);
    }
    ReleaseGraphFields();
}

void IPPanel::ReleaseGraphFields()
{
    m_videoShown = false;
    m_windowless.reset();
    m_renderer.reset();
    m_sourceFilter.reset();
    m_graph.reset();
}

// ---- requests of the stream worker -----------------------------------------------

bool IPPanel::IsCurrentWorker(const media::CancellationPtr& worker) const
{
    // A request from a worker that was stopped meanwhile (it may have been
    // queued just before the stop) must not colour the stopped panel.
    return worker && worker == m_cancel && !worker->IsCancelled();
}

void IPPanel::ShowPlayingColour(const media::CancellationPtr& worker)
{
    if (!IsCurrentWorker(worker))
        return;
    m_videoShown = true;
    SetBackgroundColour(kPlayingColour);
}

void IPPanel::RefreshForVideo(const media::CancellationPtr& worker)
{
    if (IsCurrentWorker(worker))
        Refresh(true);
}

// ---- events ----------------------------------------------------------------------

void IPPanel::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    // The sink draws straight into this window; GTK paints the background
    // over it on every expose and flushes that paint after this handler, so
    // the picture is asked for once the paint is done.
    if (m_videoShown)
        CallAfter(&IPPanel::RepaintVideo);
}

void IPPanel::RepaintVideo()
{
    if (m_videoShown && m_windowless && m_workerFinished.load(std::memory_order_acquire))
        m_windowless->RepaintVideo();
}

void IPPanel::OnClose(wxCloseEvent&)
{
    EndWorker();
    if (m_graph) {
        if (const auto control = m_graph->QueryMediaControl())
            control->Stop();
        DismantleGraph();
    }
    g_panels.remove(this);
    Destroy();
}
