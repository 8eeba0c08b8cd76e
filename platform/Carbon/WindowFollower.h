// Following one window through its maps and the frames it draws: an
// attention request sent before a compositor has the window's first frame
// never reaches it, so both the X11 and the Wayland request go out after
// one.
#ifndef LOGINNOTICE_CARBON_WINDOWFOLLOWER_H
#define LOGINNOTICE_CARBON_WINDOWFOLLOWER_H

#include <gtk/gtk.h>

struct WindowFollower {
    GtkWindow *window = nullptr;  // borrowed: the alert keeps it
    GdkFrameClock *clock = nullptr;
    gulong afterPaint = 0;
};

// Follows window (NULL: none) instead of the window followed before:
// onMap(GtkWidget *, gpointer) and onUnmap run on its "map" and "unmap".
void FollowWindow(WindowFollower *follower, GtkWindow *window, GCallback onMap, GCallback onUnmap);

// onFrame(GdkFrameClock *, gpointer) runs after each frame the followed
// widget draws from now on, until StopFollowingFrames.
void StartFollowingFrames(WindowFollower *follower, GtkWidget *widget, GCallback onFrame);
void StopFollowingFrames(WindowFollower *follower);

#endif
