#pragma once

#include <wx/wx.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "gldemo/DemoAnimation.h"
#include "playback/media/Media.h"
#include "sources/SourceTable.h"

class wxGLCanvasSubClass;

// A video panel: the rectangle in which one source plays, either through a
// stream graph that a worker thread builds, or as the OpenGL demo canvas.
// Every cell of the workspace and every layout window holds one.
//
// All member functions run on the user-interface thread.
class IPPanel : public wxPanel {
  public:
    IPPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);
    ~IPPanel() override;

    // Stops the current playback and starts source `sourceIndex`; returns at
    // once. A number outside 0..63 or a free row changes nothing.
    void Play(int32_t sourceIndex);
    // Ends the current playback; `disconnect` also ends the device session.
    void Stop(bool disconnect);
    // Starts the worker for m_sourceIndex (the tail of Play): the demo ticks
    // with `demoPeriodMs`, 33 from Play and 100 from a drop.
    void StartPlayback(int demoPeriodMs);
    // True once the current stream worker has ended by itself, successful or
    // not; its fields may be read from then on.
    bool StreamWorkerEnded() const { return m_workerFinished.load(std::memory_order_acquire); }

    // The stream graph of the current video source, filled by the stream
    // worker and touched by this thread only after joining it.
    media::GraphPtr m_graph;
    media::FilterPtr m_sourceFilter;
    media::FilterPtr m_renderer;
    std::shared_ptr<media::WindowlessControl> m_windowless;
    // 1 while the demo worker is to keep running; shared with that worker.
    DemoRunFlag m_demoRunning;
    // The demo canvas while the demo plays; a child window of this panel.
    wxGLCanvasSubClass* m_canvas = nullptr;
    // The assigned source number 0..63, -1 for none.
    int32_t m_sourceIndex = -1;
    // The current worker; joined by Stop and close.
    std::thread m_worker;
    // Lets Stop and close make a worker waiting for a camera give up.
    media::CancellationPtr m_cancel;

  private:
    friend class PanelStreamRequests;

    void OnClose(wxCloseEvent& event);
    // Drop of a dragged source and the context menu (workspace/).
    void OnMouse(wxMouseEvent& event);
    void OnPaint(wxPaintEvent& event);

    void StartStreamWorker(const SourceEntry& row);
    // Asks a pending connection to give up, ends the worker and the demo canvas.
    void EndWorker();
    // Stops the graph, takes its filters out and releases the four fields.
    void DismantleGraph();
    void ReleaseGraphFields();

    // Requests of the stream worker whose cancellation is `worker`, run here
    // after being posted; ignored once that worker is no longer this panel's.
    void ShowPlayingColour(const media::CancellationPtr& worker);
    void RefreshForVideo(const media::CancellationPtr& worker);
    void RepaintVideo();
    bool IsCurrentWorker(const media::CancellationPtr& worker) const;

    // Set by the stream worker as its very last action; once it reads true,
    // the fields may be used although the worker has not been joined yet.
    std::atomic<bool> m_workerFinished{false};
    // The graph runs and the picture goes to this window (from the worker's
    // colour request until Stop).
    bool m_videoShown = false;

    wxDECLARE_EVENT_TABLE();
};
