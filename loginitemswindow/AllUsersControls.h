// The controls an administrator changes the all-users list with; each
// change runs the loginitems command through pkexec.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_ALLUSERSCONTROLS_H
#define LOGINNOTICE_LOGINITEMSWINDOW_ALLUSERSCONTROLS_H

#include "ShownItems.h"

#include <gtk/gtk.h>

#include <set>
#include <string>

// Shows how a change ended (text may be empty: nothing to say) and has the
// window read the lists again.
using AllUsersReport = void (*)(GtkMessageType type, const std::string &text);

// The buttons that add to the all-users list: a program, script, desktop
// entry or a bundle's executable through the file chooser, or an installed
// application. A one-time notice is offered once to each user.
// listed gives the paths the all-users list holds now, which the chooser of
// installed applications leaves out.
GtkWidget *AllUsersAddButtons(GtkWindow *parent, AllUsersReport report, std::set<std::string> (*listed)());

// The button that removes item from the all-users list.
GtkWidget *AllUsersRemoveButton(const ShownItem &item);

// Sets or clears the Hide flag of the all-users entries with item's path.
// The switch that asked is put back by the reload that follows when the
// change is refused or fails.
void SetAllUsersHide(const ShownItem &item, bool hide);

// Turns the all-users entries with item's path off or on, as the Hide
// switch's change goes.
void SetAllUsersTurnedOff(const ShownItem &item, bool off);

#endif
