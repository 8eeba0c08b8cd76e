// Small pieces every part of the window builds its controls with.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_CONTROLS_H
#define LOGINNOTICE_LOGINITEMSWINDOW_CONTROLS_H

#include <gtk/gtk.h>

#include <string>

// Gives widget the name a screen reader says.
void NameAccessibly(GtkWidget *widget, const std::string &name);

// A button with a mnemonic label that runs clicked once the click has been
// handled, so that whoever clicked (a screen reader's action included) is
// answered at once rather than when the dialog clicked opens closes. Its
// accessible name is its visible label, which voice control users say;
// tooltip says more, and is its description.
GtkWidget *DialogButton(const char *label, const char *tooltip, void (*clicked)());

// Asks with the desktop's file chooser for a local file, or for a folder
// when filter is given (it names the folders offered first, and is taken);
// false when nothing was chosen.
[[nodiscard]] bool ChooseLocalPath(GtkWindow *parent, const char *title, GtkFileFilter *folders, std::string *path);

#endif
