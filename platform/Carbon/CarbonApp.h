// The process-wide GTK state behind the Carbon calls: GTK itself, the
// application object and the menu bar it publishes on the session bus, and
// the window that stands for the application while an alert is up.
#ifndef LOGINNOTICE_CARBONAPP_H
#define LOGINNOTICE_CARBONAPP_H

#include <Carbon/Carbon.h>
#include <gtk/gtk.h>

#include <string>

// Starts GTK on first use and takes the application id from the main
// bundle's identifier; the application object itself is made when it
// registers. noErr, or kCarbonNoDisplayErr when no display can be opened
// (then and ever after).
OSStatus CarbonStart();

// Installs the application's menu bar (a new reference is taken), in place
// of any before it.
void CarbonSetMenuBar(GMenuModel *menuBar);

// The window that shows the application's state (the running alert), or
// NULL when it goes away. Under X11 it takes the urgency hint once it has
// drawn its first frame; under Wayland it takes the application id as it
// maps. Once it has drawn, with nothing else waiting, the application
// registers on the session bus, exports the menu bar and, under X11, names
// it in the window's properties.
void CarbonSetApplicationWindow(GtkWindow *window);

// Shows on the application window whether attention is requested. X11: the
// urgency hint, set and taken away, never before the window's first frame
// since it was mapped. Wayland: each time a request begins, or
// the window maps while one stands, the compositor is asked once through
// xdg-activation; it withdraws the request itself when the window gets the
// focus, as the protocol has no withdrawal.
void CarbonUpdateAttention();

// Whether an installed notification request asks for attention.
bool CarbonAttentionRequested();

// The text of a string as UTF-8 ("" for NULL).
std::string CarbonText(CFStringRef string);

#endif
