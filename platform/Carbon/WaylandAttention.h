// The attention request under a Wayland compositor, which ignores GTK 3's
// urgency hint. It goes through xdg-activation-v1 on a connection queue of
// our own beside GTK's.
#ifndef LOGINNOTICE_WAYLANDATTENTION_H
#define LOGINNOTICE_WAYLANDATTENTION_H

#include <gtk/gtk.h>

// True when the window is shown by a Wayland compositor.
bool CarbonIsWaylandWindow(GtkWindow *window);

// Follows the application window (NULL: none) under Wayland: names its
// toplevel with the application id as it maps (compositors match that with
// the desktop file of the same name), and sends each attention request.
void CarbonWaylandFollowWindow(GtkWindow *window, const char *appId);

// While requested, the compositor is asked once, with a fresh
// xdg-activation token, to draw the user's attention to the window: when
// the request begins and each time the window maps again. It is sent right
// after the window's next frame has reached the compositor, which ignores a
// request for a surface it has not shown yet. The compositor withdraws it
// when the window gets the focus; the protocol has no withdrawal, so
// "requested = false" only ends the request for the next one. A compositor
// without xdg-activation is asked nothing.
void CarbonWaylandSetAttentionRequested(bool requested);

#endif
