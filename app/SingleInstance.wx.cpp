#include "app/SingleInstance.wx.h"

#include "app/ApplicationFrame.wx.h"
#include "app/Globals.wx.h"
#include "app/SingleInstance.h"
#include "base/EventLog.h"

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

namespace {

int g_showListener = -1;
guint g_showWatch = 0;

// Main loop: a later start has connected.
gboolean OnShowRequest(gint listener, GIOCondition, gpointer)
{
    bool asked = false;
    while (TakeShowRequest(listener))
        asked = true;
    if (asked) {
        WriteProgramLog("started again: the main window is brought to the front");
        BringMainWindowToFront();
    }
    return G_SOURCE_CONTINUE;
}

} // namespace

void SetShowRequestListener(int listener)
{
    g_showListener = listener;
}

void ServeShowRequests()
{
    if (g_showListener >= 0 && g_showWatch == 0)
        g_showWatch = g_unix_fd_add(g_showListener, G_IO_IN, OnShowRequest, nullptr);
}

void StopServingShowRequests()
{
    if (g_showWatch != 0)
        g_source_remove(g_showWatch);
    g_showWatch = 0;
}

void BringMainWindowToFront()
{
    // A wall node keeps its operator window hidden: its monitors belong to
    // the wall.
    if (!g_appFrame || g_appFrame->IsBeingDeleted() || !g_appFrame->IsShown())
        return;
    GtkWindow* window = GTK_WINDOW(g_appFrame->GetHandle());
    // The window manager gives the focus to a request newer than the
    // operator's last action elsewhere: stamp it with the server's time now.
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
    const guint32 now = gdkWindow && GDK_IS_X11_WINDOW(gdkWindow)
                            ? gdk_x11_get_server_time(gdkWindow)
                            : GDK_CURRENT_TIME;
    // Shows, de-iconifies, raises and activates.
    gtk_window_present_with_time(window, now);
}
