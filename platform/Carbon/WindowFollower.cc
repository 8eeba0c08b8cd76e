/*
 * Keeps a window's map and unmap handlers connected, and an after-paint handler on its frame clock
 * while frames are wanted. The caller's map handler is expected to start the frame following,
 * since a frame clock is needed for it. Moving to another window first undoes everything tied to
 * the old one.
 */
#include "WindowFollower.h"

void FollowWindow(WindowFollower *follower, GtkWindow *window, GCallback onMap, GCallback onUnmap) {
    if (follower->window != nullptr) {
        StopFollowingFrames(follower);
        // Matches by function and data, so the callbacks must be the ones connected before, and
        // the old window must still exist.
        g_signal_handlers_disconnect_by_func(follower->window, reinterpret_cast<gpointer>(onMap), nullptr);
        g_signal_handlers_disconnect_by_func(follower->window, reinterpret_cast<gpointer>(onUnmap), nullptr);
    }
    follower->window = window;
    if (window == nullptr) return;
    g_signal_connect(window, "map", onMap, nullptr);
    g_signal_connect(window, "unmap", onUnmap, nullptr);
}

void StartFollowingFrames(WindowFollower *follower, GtkWidget *widget, GCallback onFrame) {
    StopFollowingFrames(follower);
    GdkFrameClock *clock = gtk_widget_get_frame_clock(widget);
    if (clock == nullptr) return;
    // The reference keeps the clock valid for the later disconnect, even if the widget has let go
    // of it.
    follower->clock = GDK_FRAME_CLOCK(g_object_ref(clock));
    // Connected after GDK's own handler, which has drawn and committed the
    // frame by then.
    follower->afterPaint = g_signal_connect(clock, "after-paint", onFrame, nullptr);
}

void StopFollowingFrames(WindowFollower *follower) {
    if (follower->clock != nullptr) {
        g_signal_handler_disconnect(follower->clock, follower->afterPaint);
        g_object_unref(follower->clock);
    }
    follower->clock = nullptr;
    follower->afterPaint = 0;
}
