#pragma once

#include <cstdint>
#include <functional>

class DemoRunFlag;
class IPPanel;
class wxGLCanvasSubClass;
class wxSize;

// The OpenGL demo as a panel plays it. The panel owns the canvas (as its
// parent), the running flag and the worker thread; the functions below
// make what it needs for them.

// A new demo canvas covering `panel`, owned by it as its child window.
wxGLCanvasSubClass* CreateDemoCanvas(IPPanel* panel);
// Gives the canvas the panel's new outer size, so that it keeps covering it
// (the panel grows full screen, a floating window is resized).
void FitDemoCanvas(wxGLCanvasSubClass* canvas, const wxSize& panelSize);
// Destroys a canvas made by CreateDemoCanvas; its worker must have been joined.
void DestroyDemoCanvas(wxGLCanvasSubClass* canvas);
// The body of the demo worker, which the panel runs on its own thread: while
// `running` is set it turns the box of `canvas` every `periodMs` and asks
// the canvas to show it. The panel joins the thread before the flag, the
// canvas or the panel go away.
std::function<void()> DemoWorkerBody(IPPanel* panel, wxGLCanvasSubClass* canvas,
                                     const DemoRunFlag& running, int32_t periodMs);
