// The window's model: one GListStore of LiItemObject per section, in start
// order (the all-users list, your own, the desktop's autostart entries).
// A reload is applied as keyed splices, so that only the rows whose items
// changed are touched and the others keep their widgets, focus included.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_ITEMSMODEL_H
#define LOGINNOTICE_LOGINITEMSWINDOW_ITEMSMODEL_H

#include "ItemObject.h"
#include "ShownItems.h"

#include <gio/gio.h>

#include <vector>

struct ItemsModel {
    GListStore *allUsers;
    GListStore *own;
    GListStore *autostart;
};

// The three empty stores; each is owned by the model for the program's life.
ItemsModel ItemsModelNew();

// Brings the stores to fresh: in each, the objects at its start and end
// whose keys run as fresh's do keep their objects (updated in place when
// they show something else), and the ones between are replaced in one
// splice, so a removal, an insertion or an append touches only its own
// row. A busy object is updated too: a reload shows what is stored, the
// busy mark stays until its change has ended.
void ApplyItems(const ItemsModel &model, const std::vector<ShownItem> &fresh);

// The same, making at most maxNew new objects (rows), so that a long list
// is shown a slice at a time: false while rows are left to add, for a
// later call with the same fresh items. Each call leaves the stores in
// fresh's order, with a part of the new rows in place.
[[nodiscard]] bool ApplyItemsUpTo(const ItemsModel &model, const std::vector<ShownItem> &fresh, size_t maxNew);

#endif
