// One row's worth of the window's model: a GObject holding the item a row
// shows, so that a GListStore can hold it and a list box can be bound to it.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_ITEMOBJECT_H
#define LOGINNOTICE_LOGINITEMSWINDOW_ITEMOBJECT_H

#include "ShownItems.h"

#include <glib-object.h>

#include <string>

G_BEGIN_DECLS
#define LI_TYPE_ITEM_OBJECT (li_item_object_get_type())
G_DECLARE_FINAL_TYPE(LiItemObject, li_item_object, LI, ITEM_OBJECT, GObject)
G_END_DECLS

// A new object (a reference to release) holding a copy of item.
LiItemObject *ItemObjectNew(const ShownItem &item);

// Lent: valid until the object changes or goes.
const ShownItem &ItemOf(LiItemObject *object);

// Replaces the item shown; emits "changed" when it differs, so the row
// updates itself in place rather than being rebuilt.
void SetItem(LiItemObject *object, const ShownItem &item);

// A change to the item is waiting or running: the row shows a spinner and
// a Cancel, its controls insensitive. Emits "changed" when it differs.
void SetBusy(LiItemObject *object, bool busy);
bool IsBusy(LiItemObject *object);

// A control of the row shows a state asked for through a way that does not
// mark the row busy (pkexec's own queue): the next SetItem emits "changed"
// even when the item is the same, so the row shows what is stored again
// when the change was refused.
void MarkAsked(LiItemObject *object);

// What identifies an item across reloads: its source and its path. Indexes
// shift on every removal, so they are not part of it.
std::string ItemKey(const ShownItem &item);

// Whether two items show the same thing in every field a row shows (the
// index is not shown: it shifts for every row below a removal).
bool SameShown(const ShownItem &a, const ShownItem &b);

#endif
