#include "workspace/WindowLook.wx.h"

#include <wx/toplevel.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <utility>

namespace {

constexpr int kFloatingDecorations =
    GDK_DECOR_BORDER | GDK_DECOR_RESIZEH | GDK_DECOR_TITLE | GDK_DECOR_MENU | GDK_DECOR_MAXIMIZE;
constexpr int kFloatingFunctions =
    GDK_FUNC_MOVE | GDK_FUNC_RESIZE | GDK_FUNC_MAXIMIZE | GDK_FUNC_CLOSE;

// The toolkit keeps the decorations it asked for and applies them again when
// the window is realized, so they are stored there as well as sent.
void AskWindowManager(wxTopLevelWindow& window, int decorations, int functions)
{
    window.m_gdkDecor = decorations;
    window.m_gdkFunc = functions;
    if (GdkWindow* gdkWindow = gtk_widget_get_window(window.m_widget)) {
        gdk_window_set_decorations(gdkWindow, GdkWMDecoration(decorations));
        gdk_window_set_functions(gdkWindow, GdkWMFunction(functions));
    }
}

} // namespace

void SetDockedLook(wxTopLevelWindow& window)
{
    AskWindowManager(window, 0, 0);
    // Without decorations the frame is the window itself; the toolkit learns
    // the new frame extents only later from the window manager, and would
    // meanwhile take the old ones off every size it is given.
    window.m_decorSize = wxTopLevelWindow::DecorSize();
    // A fixed-size window: its size is the size request set when placed.
    gtk_window_set_resizable(GTK_WINDOW(window.m_widget), FALSE);
}

void SetFloatingLook(wxTopLevelWindow& window)
{
    int width = 0, height = 0;
    window.GetClientSize(&width, &height);
    // The user may resize a floating window: drop the fixed size request
    // and keep the current size as the window's requested size.
    gtk_widget_set_size_request(window.m_widget, -1, -1);
    gtk_window_set_resizable(GTK_WINDOW(window.m_widget), TRUE);
    gtk_window_resize(GTK_WINDOW(window.m_widget), std::max(width, 1), std::max(height, 1));
    AskWindowManager(window, kFloatingDecorations, kFloatingFunctions);
}

bool HasCaptionLook(const wxTopLevelWindow& window)
{
    // Read back from the window's hints when it has them: that is what the
    // window manager sees.
    GdkWMDecoration decorations = GdkWMDecoration(window.m_gdkDecor);
    if (GdkWindow* gdkWindow = gtk_widget_get_window(window.m_widget))
        gdk_window_get_decorations(gdkWindow, &decorations);
    return (decorations & GDK_DECOR_TITLE) != 0;
}

void PlaceWindow(wxTopLevelWindow& window, const wxRect& rect)
{
    // An undecorated window's frame is the window itself, whatever frame
    // extents the window manager announced before it was shown.
    if (window.m_gdkDecor == 0)
        window.m_decorSize = wxTopLevelWindow::DecorSize();
    window.SetSize(rect);
    GtkWindow* gtkWindow = GTK_WINDOW(window.m_widget);
    // Once mapped, the move goes straight to the window manager as a new
    // request, even when it repeats the position it was created with.
    gtk_window_move(gtkWindow, rect.x, rect.y);
    const auto& decor = window.m_decorSize;
    const int width = std::max(rect.width - decor.left - decor.right, 1);
    const int height = std::max(rect.height - decor.top - decor.bottom, 1);
    if (gtk_window_get_resizable(gtkWindow))
        gtk_window_resize(gtkWindow, width, height);
    else
        gtk_widget_set_size_request(window.m_widget, width, height);
}

void PlaceFloating(wxTopLevelWindow& window, const wxPoint& frameOrigin, const wxSize& client)
{
    window.SetClientSize(std::max(client.x, 1), std::max(client.y, 1));
    // The move goes to the window manager as a new request: it puts the
    // frame's corner there (north-west gravity).
    gtk_window_move(GTK_WINDOW(window.m_widget), frameOrigin.x, frameOrigin.y);
}

void KeepAbove(wxTopLevelWindow& window, bool above)
{
    gtk_window_set_keep_above(GTK_WINDOW(window.m_widget), above);
    if (above)
        window.Raise();
}

wxRect FrameRectOnScreen(const wxTopLevelWindow& window)
{
    GdkWindow* gdkWindow = gtk_widget_get_window(window.m_widget);
    if (!gdkWindow || !gtk_widget_get_mapped(window.m_widget))
        return wxRect(window.GetPosition(), window.GetSize());
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdkWindow, &frame);
    return wxRect(frame.x, frame.y, frame.width, frame.height);
}

namespace {

// What waits for the window manager to restore a maximised window: owned by
// the GTK signal connection, so it goes with the window's widget.
struct RestoreWait {
    GtkWidget* widget = nullptr;
    std::function<void()> then;
    gulong stateHandler = 0;
    guint timeout = 0;
};

void FreeRestoreWait(gpointer data, GClosure*)
{
    auto* wait = static_cast<RestoreWait*>(data);
    if (wait->timeout)
        g_source_remove(wait->timeout);
    delete wait;
}

// Ends the wait exactly once; disconnecting frees it.
void FinishRestoreWait(RestoreWait* wait)
{
    std::function<void()> then = std::move(wait->then);
    g_signal_handler_disconnect(wait->widget, wait->stateHandler);
    if (then)
        then();
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data)
{
    if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) &&
        !(event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED))
        FinishRestoreWait(static_cast<RestoreWait*>(data));
    return FALSE;
}

gboolean OnRestoreTimeout(gpointer data)
{
    auto* wait = static_cast<RestoreWait*>(data);
    wait->timeout = 0; // this source ends with the return below
    FinishRestoreWait(wait);
    return G_SOURCE_REMOVE;
}

} // namespace

void LeaveMaximisedThen(wxTopLevelWindow& window, std::function<void()> then)
{
    GtkWidget* widget = window.m_widget;
    if (!widget || !window.IsMaximized()) {
        then();
        return;
    }
    auto* wait = new RestoreWait{widget, std::move(then)};
    wait->stateHandler =
        g_signal_connect_data(widget, "window-state-event", G_CALLBACK(OnWindowState), wait,
                              FreeRestoreWait, GConnectFlags(0));
    wait->timeout = g_timeout_add(kMaximisedWaitMs, OnRestoreTimeout, wait);
    gtk_window_unmaximize(GTK_WINDOW(widget));
}
