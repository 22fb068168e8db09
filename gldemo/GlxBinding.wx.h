#pragma once

// Small pieces of GLX that wxGLCanvas does not offer.

// The GL context and drawables current on this thread, kept so that they can
// be made current again after a modal message box: while it is open, other
// demo canvases draw and leave their own contexts current.
class CurrentGlxBinding {
  public:
    CurrentGlxBinding();
    // Makes the kept binding current again; nothing when none was current.
    void Restore() const;

  private:
    void* m_display = nullptr;
    unsigned long m_draw = 0;
    unsigned long m_read = 0;
    void* m_context = nullptr;
};

// Asks the driver to sync buffer swaps of the current drawable to the
// display, every `interval` frames (0: never wait). Returns false when no
// swap-control extension is offered. Needs a current context.
bool SetSwapInterval(int interval);
