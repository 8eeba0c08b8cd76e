// A chooser of the installed applications, by their desktop entries.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_APPCHOOSER_H
#define LOGINNOTICE_LOGINITEMSWINDOW_APPCHOOSER_H

#include <gtk/gtk.h>

#include <set>
#include <string>

// Shows the applications GIO lists (those meant to be shown in menus), by
// name, but for those whose desktop entry file is in listed (they are in
// the list being added to already), with a search entry that narrows them
// by name; and waits for a choice. True with *entry set to the chosen
// one's desktop entry file; false when none was chosen.
[[nodiscard]] bool ChooseApplication(GtkWindow *parent, const std::set<std::string> &listed,
                                     std::string *entry /* out */);

// The image the chooser shows for an application's icon (may be null):
// the fallback for a program when the theme has no such icon.
GtkWidget *ApplicationIconNew(GIcon *icon);

#endif
