// The dialog a custom command is added or edited with: a name, a command
// line, an optional comment and a delay in seconds, as the desktops' own
// startup settings ask for them.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_COMMANDDIALOG_H
#define LOGINNOTICE_LOGINITEMSWINDOW_COMMANDDIALOG_H

#include "AutostartEdit.h"

#include <gtk/gtk.h>

// Shows the dialog filled with *command and waits; true with *command as
// the user left it when they pressed Add (adding) or Save (editing). The
// accept button is off while the name or the command is empty.
[[nodiscard]] bool AskForCommand(GtkWindow *parent, bool editing, CustomCommand *command /* in, out */);

#endif
