// A chooser of the installed applications, by their desktop entries.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_APPCHOOSER_H
#define LOGINNOTICE_LOGINITEMSWINDOW_APPCHOOSER_H

#include <gtk/gtk.h>

#include <string>

// Shows the applications GIO lists (those meant to be shown in menus), by
// name, and waits for a choice. True with *entry set to the chosen one's
// desktop entry file; false when none was chosen.
[[nodiscard]] bool ChooseApplication(GtkWindow *parent, std::string *entry /* out */);

#endif
