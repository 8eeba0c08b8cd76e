// The image a row shows for its item: the item's icon name, a bundle's
// image file drawn sharp at the screen's scale, or a fallback, never the
// toolkit's broken-image picture.
#ifndef LOGINNOTICE_LOGINITEMSWINDOW_ITEMICON_H
#define LOGINNOTICE_LOGINITEMSWINDOW_ITEMICON_H

#include "ShownItems.h"

#include <gtk/gtk.h>

// A new image widget, size pixels square (in the window's units), for an
// item of source with icon (an icon name, an image file, or "") at scale
// (the window's scale factor).
GtkWidget *ItemIconNew(const std::string &icon, ItemSource source, int size, int scale);

#endif
