// What the X server says about the keyboard, for windows on an X display.
#ifndef LOGINNOTICE_X11KEYBOARD_H
#define LOGINNOTICE_X11KEYBOARD_H

#include <gtk/gtk.h>

#include <vector>

// The hardware codes of the keys down right now; none when the display is
// not an X display (a Wayland compositor repeats no key into a window that
// did not see its press).
std::vector<guint16> CarbonX11HeldKeys(GdkDisplay *display);

#endif
