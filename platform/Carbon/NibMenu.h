// A menu of a parsed nib as a GMenuModel, made with GIO's own calls.
#ifndef LOGINNOTICE_NIBMENU_H
#define LOGINNOTICE_NIBMENU_H

#include "NibText.h"

#include <gio/gio.h>

// A new model (to unref) of the items in menu, a <menu>, <section>,
// <submenu> or <link> of a text ParseNibText accepted; domain is the
// translation domain around it (nullptr: the program's). Translatable
// labels are translated as GtkBuilder would.
GMenuModel *CreateNibMenuModel(const NibNode &menu, const char *domain);

#endif
