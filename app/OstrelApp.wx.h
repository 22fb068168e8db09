#pragma once

#include <wx/wx.h>

// The application object: builds the whole user interface once in OnInit;
// all shutdown work happens in the main window's close sequence.
class OstrelApp : public wxApp {
  public:
    bool OnInit() override;
    int OnExit() override;
};

wxDECLARE_APP(OstrelApp);

// Process set-up that must happen before the toolkit starts: the X11 backend
// (video overlays draw into X11 window ids) and the media framework.
void PrepareProcess(int* argc, char*** argv);
