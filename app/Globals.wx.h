#pragma once

// Application-wide state of the user-interface thread. Windows are owned by
// their toolkit parents; the lists below do not own their elements: each
// window removes itself from its list in its close handler.

#include <wx/wx.h>
#include <wx/imaglist.h>
#include <wx/xrc/xmlres.h>

#include <cstdint>
#include <list>

class ApplicationFrame;
class IPPanel;
class IPFrame;

using PanelList = std::list<IPPanel*>;
using FrameList = std::list<IPFrame*>;

extern ApplicationFrame* g_appFrame;
extern wxPanel* g_titlePanel;
extern wxPanel* g_mainPanel;
extern wxPanel* g_setupPanel;
extern wxPanel* g_presetPanel;
extern wxPanel* g_aboutPanel;
extern wxPanel* g_helpPanel;
extern wxPanel* g_monitorPanel;
extern wxPanel* g_sequencePanel;
// The message bus's page, reached from the monitor page.
extern wxPanel* g_busPanel;
extern wxPanel* g_layoutPanel;
extern wxPanel* g_workspaceTop;
extern wxPanel* g_workspaceLeft;
extern wxPanel* g_workspaceRight;
extern wxPanel* g_workspaceBottom;
extern wxPanel* g_topPanel;
extern wxPanel* g_workspace;
extern PanelList g_panels;
extern FrameList g_frames;
extern wxImageList* g_sourceIcons;
extern int32_t g_pxwMode;
extern int32_t g_layoutType;

// A control of the main window, found at each use by its resource name;
// null when no loaded window carries the name or it is of another class.
wxWindow* FindMainWindowControl(const char* name);
template <class Control> Control* FindControl(const char* name)
{
    return dynamic_cast<Control*>(FindMainWindowControl(name));
}

// Whether a stream that was lost is to be brought back: the "Recover lost
// streams" box of the main window, read at each use; false once the main
// window has gone.
bool RecoverLostStreams();

// Sends a non-forced close to the first window of `list` until the list is
// empty. Each window's close handler takes it off the list; one that did not
// is dropped here, so the loop always ends.
template <class List> void CloseEachWindow(List& list)
{
    while (!list.empty()) {
        auto* first = list.front();
        first->Close(false);
        if (!list.empty() && list.front() == first)
            list.pop_front();
    }
}

// The working directory followed by the platform separator and `name`.
wxString WorkingPath(const wxString& name);
