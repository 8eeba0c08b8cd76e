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

// The strip that shows a change belonging to no row (an add, Undo) while it
// waits for the list's lock or runs: a spinner, what it does and a Cancel.
// Hidden while none is pending.
GtkWidget *PendingStripNew();

// Shows doing ("Adding notes…") once the change has taken a moment, with a
// Cancel named cancelName that cancels cancellable (a reference is taken).
// Changes pending at once are shown one at a time, in order. Returns the
// handle EndPending takes.
unsigned BeginPending(const std::string &doing, const std::string &cancelName, GCancellable *cancellable);

// The change has ended, however it ended.
void EndPending(unsigned handle);

#endif
