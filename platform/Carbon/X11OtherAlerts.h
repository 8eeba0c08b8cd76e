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

// Notices started together place themselves at once: one may read another's
// frame before that one has stepped away from a third, and both would stand
// on the same place. So an alert, once mapped, watches those mapped before
// it and calls moved(data) on the main loop (once for a burst of moves)
// whenever one of them moves or changes its size, until the watch ends.
// None (nullptr) when window is not on an X display or not yet mapped.
struct CarbonX11AlertWatch;
CarbonX11AlertWatch *CarbonX11WatchOtherAlerts(GtkWindow *window, void (*moved)(gpointer data), gpointer data);
void CarbonX11EndAlertWatch(CarbonX11AlertWatch *watch);  // nullptr is ignored

#endif
