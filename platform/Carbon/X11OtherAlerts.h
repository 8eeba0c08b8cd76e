// Where other processes of this program show their windows on the same X
// screen, so that a second alert does not cover the first.
#ifndef LOGINNOTICE_X11OTHERALERTS_H
#define LOGINNOTICE_X11OTHERALERTS_H

#include <gtk/gtk.h>

#include <vector>

// The frames (root coordinates) of the managed windows of other processes
// with this program's window class, from the window manager's
// client list, which is in the order the windows were first mapped. With
// window set and already on that list, only the windows mapped before it
// count. None when the display is not an X display or no window manager
// keeps a client list.
std::vector<GdkRectangle> CarbonX11OtherAlertFrames(GtkWindow *window);

#endif
