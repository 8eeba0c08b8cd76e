#include "X11Attention.h"

#include "WindowFollower.h"

#include <gdk/gdkx.h>

namespace {

struct Followed {
    WindowFollower follower;
    bool requested = false;
    bool framed = false;  // a frame was drawn since the window was mapped
    bool resent = false;  // the hint went out again on a configure since
};
Followed gFollowed;

void SendHint(GtkWindow *window) {
    GdkWindow *gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdkWindow != nullptr) gdk_window_set_urgency_hint(gdkWindow, gFollowed.requested);
}

void OnAfterPaint(GdkFrameClock *, gpointer) {
    StopFollowingFrames(&gFollowed.follower);
    gFollowed.framed = true;
    // GTK sends the hint only when its own record changes; the hint set
    // while the window was last shown would not go out again.
    GtkWindow *window = gFollowed.follower.window;
    gtk_window_set_urgency_hint(window, gFollowed.requested);
    SendHint(window);
}

// A compositor that shows X11 windows through Xwayland reads the hints only
// once it has the window's first frame, which may be after the first one is
// drawn here; it configures the window as it shows it, so the hint goes out
// once more on the first configure after a frame.
gboolean OnConfigure(GtkWidget *widget, GdkEvent *, gpointer) {
    if (gFollowed.framed && !gFollowed.resent && gFollowed.requested) {
        gFollowed.resent = true;
        SendHint(GTK_WINDOW(widget));
    }
    return FALSE;
}

void OnMap(GtkWidget *widget, gpointer) {
    gFollowed.framed = false;
    gFollowed.resent = false;
    StartFollowingFrames(&gFollowed.follower, widget, G_CALLBACK(OnAfterPaint));
}

void OnUnmap(GtkWidget *, gpointer) {
    StopFollowingFrames(&gFollowed.follower);
    gFollowed.framed = false;
}

}  // namespace

void CarbonX11FollowWindow(GtkWindow *window) {
    gFollowed.framed = false;
    if (window != nullptr && !GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))) window = nullptr;
    if (gFollowed.follower.window != nullptr) {
        g_signal_handlers_disconnect_by_func(gFollowed.follower.window, reinterpret_cast<gpointer>(OnConfigure),
                                             nullptr);
    }
    FollowWindow(&gFollowed.follower, window, G_CALLBACK(OnMap), G_CALLBACK(OnUnmap));
    if (window != nullptr) g_signal_connect(window, "configure-event", G_CALLBACK(OnConfigure), nullptr);
    if (window != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window))) {
        // Already shown and drawn: the hint can go out at once.
        gFollowed.framed = true;
        gtk_window_set_urgency_hint(window, gFollowed.requested);
    }
}

void CarbonX11SetAttentionRequested(bool requested) {
    gFollowed.requested = requested;
    if (gFollowed.follower.window != nullptr && gFollowed.framed) {
        gtk_window_set_urgency_hint(gFollowed.follower.window, requested);
    }
}
