#include "app/TerminationSignals.wx.h"

#include "app/ApplicationFrame.wx.h"
#include "app/Globals.wx.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/dialog.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A modal dialog runs a loop of its own inside the handler that opened it;
// closing the main window under it would pull the windows from beneath
// that handler. Answering the dialogs lets their loops end first.
void AnswerModalDialogs()
{
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog && dialog->IsModal())
            dialog->EndModal(wxID_CANCEL);
    }
    // Message boxes are the toolkit's own dialogs, run outside wx's loops.
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        auto* widget = GTK_WIDGET(item->data);
        if (GTK_IS_DIALOG(widget) && gtk_window_get_modal(GTK_WINDOW(widget)) &&
            gtk_widget_get_visible(widget))
            gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_DELETE_EVENT);
    }
    g_list_free(toplevels);
}

void CloseMainWindow()
{
    if (g_appFrame && !g_appFrame->IsBeingDeleted())
        g_appFrame->Close(true);
}

// Not the signal handler itself: the toolkit's handler only notes the signal
// and wakes the event loop through a pipe, and the loop calls this on the
// user-interface thread, where windows may be closed.
void OnTerminationSignal(int signal)
{
    std::fprintf(stderr, "pxw-manager: signal %d (%s): closing the main window\n", signal,
                 strsignal(signal));
    AnswerModalDialogs();
    // After the dialogs' loops have ended, from the main loop.
    if (wxTheApp)
        wxTheApp->CallAfter([] { CloseMainWindow(); });
}

} // namespace

void EndOnTerminationSignals(wxApp& app)
{
    for (int signal : kTerminationSignals) {
        if (!app.SetSignalHandler(signal, OnTerminationSignal))
            std::fprintf(stderr, "pxw-manager: cannot handle signal %d (%s)\n", signal,
                         strsignal(signal));
    }
}

void RestoreTerminationSignals()
{
    // Not through the toolkit: it would keep its own handler installed.
    for (int signal : kTerminationSignals)
        std::signal(signal, SIG_DFL);
}
