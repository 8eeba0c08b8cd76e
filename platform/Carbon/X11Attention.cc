#include "X11Attention.h"

#include <gdk/gdkx.h>

namespace {

struct Followed {
    GtkWindow *window = nullptr;
    bool requested = false;
    bool framed = false;  // a frame was drawn since the window was mapped
    GdkFrameClock *clock = nullptr;
    gulong afterPaint = 0;
};
Followed gFollowed;

void StopFollowingFrames() {
    if (gFollowed.clock != nullptr) {
        g_signal_handler_disconnect(gFollowed.clock, gFollowed.afterPaint);
        g_object_unref(gFollowed.clock);
    }
    gFollowed.clock = nullptr;
    gFollowed.afterPaint = 0;
}

// Connected after GDK's own handler, which has drawn the frame by then.
void OnAfterPaint(GdkFrameClock *, gpointer) {
    StopFollowingFrames();
    gFollowed.framed = true;
    // GTK sends the hint only when its own record changes; the hint set
    // while the window was last shown would not go out again.
    gtk_window_set_urgency_hint(gFollowed.window, gFollowed.requested);
    GdkWindow *gdkWindow = gtk_widget_get_window(GTK_WIDGET(gFollowed.window));
    if (gdkWindow != nullptr) gdk_window_set_urgency_hint(gdkWindow, gFollowed.requested);
}

void OnMap(GtkWidget *widget, gpointer) {
    StopFollowingFrames();
    gFollowed.framed = false;
    GdkFrameClock *clock = gtk_widget_get_frame_clock(widget);
    if (clock == nullptr) return;
    gFollowed.clock = GDK_FRAME_CLOCK(g_object_ref(clock));
    gFollowed.afterPaint = g_signal_connect(clock, "after-paint", G_CALLBACK(OnAfterPaint), nullptr);
}

void OnUnmap(GtkWidget *, gpointer) {
    StopFollowingFrames();
    gFollowed.framed = false;
}

}  // namespace

void CarbonX11FollowWindow(GtkWindow *window) {
    if (gFollowed.window != nullptr) {
        StopFollowingFrames();
        g_signal_handlers_disconnect_by_func(gFollowed.window, reinterpret_cast<gpointer>(OnMap), nullptr);
        g_signal_handlers_disconnect_by_func(gFollowed.window, reinterpret_cast<gpointer>(OnUnmap), nullptr);
    }
    gFollowed.window = nullptr;
    gFollowed.framed = false;
    if (window == nullptr || !GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))) return;
    gFollowed.window = window;
    g_signal_connect(window, "map", G_CALLBACK(OnMap), nullptr);
    g_signal_connect(window, "unmap", G_CALLBACK(OnUnmap), nullptr);
    if (gtk_widget_get_mapped(GTK_WIDGET(window))) {
        // Already shown and drawn: the hint can go out at once.
        gFollowed.framed = true;
        gtk_window_set_urgency_hint(window, gFollowed.requested);
    }
}

void CarbonX11SetAttentionRequested(bool requested) {
    gFollowed.requested = requested;
    if (gFollowed.window != nullptr && gFollowed.framed) gtk_window_set_urgency_hint(gFollowed.window, requested);
}
