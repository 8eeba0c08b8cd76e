// The row widget of one item: its icon, name, path and whether it starts
// (with why not), its switches and buttons, and a spinner with a Cancel
// while a change to it runs. It follows its LiItemObject and updates only
// the parts that changed, so an unchanged row says nothing new to a screen
// reader.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_ITEMROW_H
#define LOGINNOTICE_LOGINITEMSWINDOW_ITEMROW_H

#include "ItemObject.h"

#include <gtk/gtk.h>

#include <string>

// What the row's controls ask the window for; each runs on the main loop
// once the control's own handler is done.
struct RowActions {
    void (*turnOff)(LiItemObject *item, bool off);
    void (*startMinimized)(LiItemObject *item, bool minimized);
    void (*remove)(LiItemObject *item);
    void (*edit)(LiItemObject *item);
    void (*cancel)(LiItemObject *item);
    bool allUsersEditable;  // the all-users rows' controls go through pkexec
};

// A new row for object (it takes a reference), with actions (lent for the
// row's life).
GtkWidget *ItemRowNew(LiItemObject *object, const RowActions *actions);

// The object a row shows. Lent.
LiItemObject *ItemOfRow(GtkWidget *row);

// What the row says of whether its item starts, as its description.
std::string StateText(const ShownItem &item);

#endif
