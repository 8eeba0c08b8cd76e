// The Login Items window: every item a login starts, and why not.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_WINDOW_H
#define LOGINNOTICE_LOGINITEMSWINDOW_WINDOW_H

#include <gtk/gtk.h>

// Builds and shows the window; it follows both lists and the autostart
// folders while it is open, and quits the main loop when closed.
GtkWidget *ShowLoginItemsWindow();

#endif
