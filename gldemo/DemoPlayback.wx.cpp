#include "gldemo/DemoPlayback.wx.h"

#include <memory>

#include "gldemo/DemoAnimation.h"
#include "gldemo/DemoCanvas.wx.h"
#include "playback/IPPanel.wx.h"

wxGLCanvasSubClass* CreateDemoCanvas(IPPanel* panel)
{
    return panel ? new wxGLCanvasSubClass(panel) : nullptr; // owned by the panel, its parent
}

void DestroyDemoCanvas(wxGLCanvasSubClass* canvas)
{
    if (canvas)
        canvas->RequestDestroy();
}

std::function<void()> DemoWorkerBody(IPPanel* panel, wxGLCanvasSubClass* canvas,
                                     const DemoRunFlag& running, int32_t periodMs)
{
    auto start = std::make_shared<DemoWorkerStart>();
    start->panelId = panel ? panel->GetId() : 0;
    start->periodMs = periodMs;
    start->running = &running;
    start->rotY = canvas ? &canvas->m_rotY : nullptr;
    // Called on the worker thread. CallAfter only queues on the panel's own
    // handler (thread-safe) and never waits; the panel joins the worker
    // before it goes, and whatever is still queued for a destroyed panel is
    // dropped with it. A repaint that arrives after Stop refreshes a panel
    // without a canvas, which is harmless.
    if (panel)
        start->requestRepaint = [panel] { panel->CallAfter([panel] { panel->Refresh(true); }); };
    return [start] { DemoAnimationWorker(std::make_unique<DemoWorkerStart>(*start)); };
}
