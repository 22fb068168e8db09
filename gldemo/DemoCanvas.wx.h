#pragma once

#include <wx/glcanvas.h>
#include <wx/timer.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "gldemo/FramePacer.h"
#include "gldemo/Textures.wx.h"

class IPPanel;

// The OpenGL demo: a textured box spinning above its reflection on a
// translucent floor. A child of the panel that plays the demo source, it
// covers the panel and hands its mouse events to it.
class wxGLCanvasSubClass : public wxGLCanvas {
  public:
    explicit wxGLCanvasSubClass(IPPanel* ownerPanel);

    // Draws one frame in this canvas's context and shows it.
    void DrawFrame();
    // Draws a frame when the picture changed (or was exposed) and the pacer
    // allows one now; when it allows one only later, sets the frame timer
    // for then. Called from idle and paint events, the frame timer and the
    // demo worker's notes that the box turned.
    void ShowChanges();
    // Frames drawn so far, for benchmarks.
    uint64_t FramesDrawn() const { return m_framesDrawn; }

    // Destroys the canvas; when called from inside one of its own handlers
    // (a right click handed to the panel opens the panel's menu, whose "Stop"
    // lands here) it is hidden now and destroyed once that handler returned.
    void RequestDestroy();

    // Whole degrees, within -359..359.
    int32_t m_rotX = 50;
    // Advanced by the demo worker and by F3/F4: every change is one atomic update.
    std::atomic<int32_t> m_rotY{-310};
    int32_t m_rotZ = 0;
    int32_t m_transX = -161;
    int32_t m_transY = -122;
    int32_t m_transZ = -1690;
    // 1 once this canvas has started loading its textures.
    int32_t m_texturesLoaded = 0;
    IPPanel* m_ownerPanel;

  private:
    void OnPaint(wxPaintEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnFrameTimer(wxTimerEvent& event);

    // What the picture depends on, as it stands now.
    DemoView CurrentView() const;
    void LoadTextures();
    void SetUpSwapInterval();
    void DrawScene();
    // The box at the current matrix; its hidden faces left out where they
    // are sure to be hidden.
    void DrawBoxCulledWhereHidden();

    // Counts the handlers of this canvas on the stack: destroying it is
    // deferred until none is.
    class BusyScope;
    int m_busyDepth = 0;
    bool m_destroyRequested = false;

    std::unique_ptr<wxGLContext> m_context;
    // This canvas's own texture names (0: not loaded, drawn white); each
    // canvas draws with the textures of its own context.
    uint32_t m_textures[kTextureCount] = {0, 0, 0, 0, 0, 0};
    bool m_swapIntervalSet = false;
    bool m_drawing = false;
    uint64_t m_framesDrawn = 0;
    FramePacer m_pacer;
    wxTimer m_frameTimer;

    wxDECLARE_EVENT_TABLE();
};
