/*
 * Turns the X server's 256-bit key map into a list of keycodes in ascending order.
 */
#include "X11Keyboard.h"

#include <gdk/gdkx.h>

std::vector<guint16> CarbonX11HeldKeys(GdkDisplay *display) {
    std::vector<guint16> held;
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return held;
    char keys[32];
    XQueryKeymap(GDK_DISPLAY_XDISPLAY(display), keys);
    for (int code = 0; code < 256; ++code) {
        // Code 38, for example, is bit 6 of byte 4.
        if (keys[code / 8] & (1 << (code % 8))) held.push_back(static_cast<guint16>(code));
    }
    return held;
}
