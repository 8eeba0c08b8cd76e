// The one way the window tells the user something: a message bar whose
// every message is also announced to assistive technologies, so that a
// screen reader speaks each one, not only the first the bar showed.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_MESSAGEBAR_H
#define LOGINNOTICE_LOGINITEMSWINDOW_MESSAGEBAR_H

#include <gtk/gtk.h>

#include <string>

// The bar, hidden until a message comes. undo runs when its Undo button is
// pressed; closed when the bar is closed.
GtkWidget *MessageBarNew(void (*undo)(), void (*closed)());

// Shows text (any number of lines, never cut) and announces it; offers
// Undo when undo is true.
void Announce(GtkMessageType type, const std::string &text, bool undo);

// Hides the bar.
void HideMessage();

#endif
