#include "gldemo/DemoPlayback.wx.h"

#include <wx/app.h>

#include <memory>
#include <system_error>
#include <thread>

#include "gldemo/DemoAnimation.h"
#include "gldemo/DemoCanvas.wx.h"
#include "playback/IPPanel.wx.h"

void StartDemoPlayback(IPPanel* panel, int32_t periodMs)
{
    // The panel ends its previous worker first; never replace a running one.
    if (!panel || panel->m_worker.joinable())
        return;
    if (panel->m_canvas)
        DestroyDemoCanvas(panel);

    auto* canvas = new wxGLCanvasSubClass(panel); // owned by the panel, its parent
    panel->m_canvas = canvas;
    panel->m_demoRunning.Set();

    auto start = std::make_unique<DemoWorkerStart>();
    start->panelId = panel->GetId();
    start->periodMs = periodMs;
    start->running = &panel->m_demoRunning;
    start->rotY = &canvas->m_rotY;
    // Called on the worker thread. CallAfter only queues on the panel's own
    // handler (thread-safe) and never waits; the panel joins the worker
    // before it goes, and whatever is still queued for a destroyed panel is
    // dropped with it. A repaint that arrives after Stop refreshes a panel
    // without a canvas, which is harmless.
    start->requestRepaint = [panel] { panel->CallAfter([panel] { panel->Refresh(true); }); };
    try {
        panel->m_worker = std::thread(DemoAnimationWorker, std::move(start));
    } catch (const std::system_error&) {
        // No thread: the box stands still but is still drawn.
        panel->m_demoRunning.Clear();
    }
}

void DestroyDemoCanvas(IPPanel* panel)
{
    if (!panel || !panel->m_canvas)
        return;
    wxGLCanvasSubClass* canvas = panel->m_canvas;
    panel->m_canvas = nullptr;
    canvas->RequestDestroy();
}
