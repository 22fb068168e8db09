#include "gldemo/DemoPlayback.wx.h"

#include <memory>

#include "gldemo/DemoAnimation.h"
#include "gldemo/DemoCanvas.wx.h"
#include "playback/panel/IPPanel.wx.h"

wxGLCanvasSubClass* CreateDemoCanvas(IPPanel* panel)
{
    return panel ? new wxGLCanvasSubClass(panel) : nullptr; // owned by the panel, its parent
}

void FitDemoCanvas(wxGLCanvasSubClass* canvas, const wxSize& panelSize)
{
    if (canvas)
        canvas->SetSize(panelSize);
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
    // Called on the worker thread. CallAfter only queues on the canvas's own
    // handler (thread-safe) and never waits; the panel joins the worker
    // before the canvas goes, and whatever is still queued for it is dropped
    // with it. Only the canvas draws the new angle: repainting the panel
    // around it would cost a paint of the panel's area for every step.
    if (canvas)
        start->requestRepaint = [canvas] { canvas->CallAfter(&wxGLCanvasSubClass::ShowChanges); };
    return [start] { DemoAnimationWorker(std::make_unique<DemoWorkerStart>(*start)); };
}
