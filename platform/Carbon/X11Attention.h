// The attention request under X11: the window's urgency hint, set only once
// the window has drawn a frame since it was mapped.
#ifndef LOGINNOTICE_X11ATTENTION_H
#define LOGINNOTICE_X11ATTENTION_H

#include <gtk/gtk.h>

// Follows the application window (NULL: none) when it is shown by an X
// server; any other window is left alone.
void CarbonX11FollowWindow(GtkWindow *window);

// Shows on the followed window's urgency hint whether attention is
// requested. Before the window's first frame since it was mapped nothing is
// set; after that frame the hint is sent as it stands, even when unchanged:
// sway reads the hint of an Xwayland window only when it changes while it
// counts the window as shown, which is not yet at the first drawing.
void CarbonX11SetAttentionRequested(bool requested);

#endif
