/*
 * Builds the login items window and keeps its rows in step with the stored lists.
 * ShowLoginItemsWindow creates gState, which the callbacks share, then the widgets and folder
 * monitors, and calls Reload before showing the window. A handler for the user's own items makes
 * its change through ListEdit, reports a failure in the message bar and schedules a reload rather
 * than touching the rows. Reload collects the items again and either updates the Hide switches in
 * place or rebuilds the rows. Rows carry positions in gState->items, so items, hideSwitches and
 * rows have to change together.
 */
#include "Window.h"

#include "AllUsersControls.h"
#include "AllUsersCommand.h"
#include "AppChooser.h"
#include "AutostartEntries.h"
#include "Controls.h"
#include "ListEdit.h"
#include "ListScope.h"
#include "PathText.h"
#include "ShownItems.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <libintl.h>

#define _(text) gettext(text)

namespace {

// One removal kept for Undo: the entry itself, so that keys the window does not use come back too,
// and the position it had. The name is kept for the message, as the row is gone by then.
struct Removed {
    CFIndex index;
    CFOwned entry;
    std::string name;
};

// items, hideSwitches and rows share one index. A row may not be built yet, so its slots in
// hideSwitches and rows can be null.
struct State {
    GtkWidget *window;
    GtkWidget *bar;        // what went wrong, or what was removed with its Undo
    GtkWidget *barLabel;
    GtkWidget *undo;
    GtkWidget *own, *allUsers, *autostart;  // the three lists
    GtkWidget *allUsersHeading, *autostartHeading;
    std::vector<ShownItem> items;
    std::vector<GtkWidget *> hideSwitches;  // by item, nullptr where a row has none
    std::vector<GtkWidget *> rows;          // by item, nullptr until built
    bool built = false;                     // the rows were built once
    // Null when there is nothing to undo; a new removal replaces it, so one step can be undone.
    std::unique_ptr<Removed> removed;  // what Undo puts back
    std::vector<GFileMonitor *> monitors;
    // Source id of the pending reload, an idle call or a timer; 0 when none is pending.
    guint reload = 0;
    size_t rowsBuilt = 0;   // items[0..rowsBuilt) have their rows
    guint moreRows = 0;     // builds the rest once the window is up
};

// Set first in ShowLoginItemsWindow; the functions here use it without checking for null.
State *gState;

void Reload();
void ScheduleReload();

// The format, translated or not, must take exactly one string, or g_strdup_printf reads arguments
// that are not there.
std::string Format(const char *format, const std::string &value) {
    gchar *text = g_strdup_printf(format, value.c_str());
    std::string result = text;
    g_free(text);
    return result;
}

void ShowMessage(GtkMessageType type, const std::string &text, bool undo) {
    gtk_label_set_text(GTK_LABEL(gState->barLabel), text.c_str());
    gtk_info_bar_set_message_type(GTK_INFO_BAR(gState->bar), type);
    // The bar names itself after its type ("Error", "Warning"); a screen
    // reader finds it under one name whatever it says.
    NameAccessibly(gState->bar, _("Message"));
    gtk_widget_set_visible(gState->undo, undo);
    gtk_widget_show(gState->bar);
    gtk_info_bar_set_revealed(GTK_INFO_BAR(gState->bar), TRUE);
}

// Closing the bar gives up the removed entry, which ends Undo and Ctrl+Z for it.
void HideMessage() {
    gtk_widget_hide(gState->bar);
    gState->removed.reset();
}

// An error replaces the bar's text and its Undo button, so the entry that button stood for is
// dropped as well.
void ShowRefusal(const std::string &error) {
    gState->removed.reset();
    ShowMessage(GTK_MESSAGE_ERROR, error, false);
}

// Rows store their index plus one, since g_object_get_data gives null for missing data: item 0 is
// stored as 1 and item 4 as 5. Null comes back for a row without data or with an index beyond the
// items.
const ShownItem *ItemOfRow(GtkWidget *row) {
    gpointer at = g_object_get_data(G_OBJECT(row), "item");
    if (at == nullptr) return nullptr;
    size_t index = GPOINTER_TO_SIZE(at) - 1;
    return index < gState->items.size() ? &gState->items[index] : nullptr;
}

void RemoveItem(const ShownItem &item) {
    auto removed = std::make_unique<Removed>();
    std::string error;
    if (!RemoveListedItem(item.index, item.path, &removed->entry, &error)) {
        ShowRefusal(error);
        ScheduleReload();
        return;
    }
    removed->index = item.index;
    removed->name = item.name;
    std::string text = Format(_("Removed %s."), item.name);
    gState->removed = std::move(removed);
    ShowMessage(GTK_MESSAGE_INFO, text, true);
    ScheduleReload();
}

void OnUndo() {
    if (!gState->removed) return;
    // Taken out of gState first: a second Undo then finds nothing. If putting it back fails, the
    // entry is dropped with the error.
    std::unique_ptr<Removed> removed = std::move(gState->removed);
    std::string error;
    if (!RestoreListedItem(removed->index, removed->entry.get(), &error)) {
        ShowRefusal(error);
    } else {
        ShowMessage(GTK_MESSAGE_INFO, Format(_("Put %s back."), removed->name), false);
    }
    ScheduleReload();
}

// Holds a copy of the item, since a reload may replace gState->items before the idle callback
// runs.
struct HideChange {
    ShownItem item;
    bool hide;
};

// Saved once the toggle has been handled: the save may wait for another
// writer's lock, and whoever toggled (a screen reader's action included)
// is answered first. Each toggle saves the switch's state as it is then,
// not a change from the items shown: those are only read again once the
// rows are rebuilt, and a toggle may come before that.
void OnHideToggled(GtkSwitch *toggle, GParamSpec *, gpointer at) {
    size_t index = GPOINTER_TO_SIZE(at) - 1;
    if (index >= gState->items.size()) return;
    bool hide = gtk_switch_get_active(toggle);
    // The unique_ptr frees the change when the callback ends. Should the entry have moved
    // meanwhile, SetListedItemHidden refuses by its path, and the reload then shows what is
    // stored.
    g_idle_add(+[](gpointer data) {
        std::unique_ptr<HideChange> change(static_cast<HideChange *>(data));
        std::string error;
        if (!SetListedItemHidden(change->item.index, change->item.path, change->hide, &error)) ShowRefusal(error);
        ScheduleReload();
        return G_SOURCE_REMOVE;
    }, new HideChange{gState->items[index], hide});
}

void OnAllUsersHideToggled(GtkSwitch *toggle, GParamSpec *, gpointer at) {
    size_t index = GPOINTER_TO_SIZE(at) - 1;
    if (index < gState->items.size()) SetAllUsersHide(gState->items[index], gtk_switch_get_active(toggle));
}

void OnRemoveClicked(GtkButton *, gpointer at) {
    size_t index = GPOINTER_TO_SIZE(at) - 1;
    if (index < gState->items.size()) RemoveItem(ShownItem(gState->items[index]));
}

// Delete on one of your items removes it.
gboolean OnListKey(GtkWidget *list, GdkEventKey *event, gpointer) {
    if (event->keyval != GDK_KEY_Delete && event->keyval != GDK_KEY_KP_Delete) return FALSE;
    // The focus may be on a switch or button inside the row, so the walk goes up to the row. FALSE
    // passes the key on when the row is not one of this list's.
    GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(gState->window));
    while (focus != nullptr && !GTK_IS_LIST_BOX_ROW(focus)) focus = gtk_widget_get_parent(focus);
    if (focus == nullptr || gtk_widget_get_parent(focus) != list) return FALSE;
    const ShownItem *item = ItemOfRow(focus);
    if (item == nullptr || item->source != ItemSource::kOwnList) return FALSE;
    RemoveItem(ShownItem(*item));
    return TRUE;
}

std::string Format2(const char *format, const std::string &first, const std::string &second) {
    gchar *text = g_strdup_printf(format, first.c_str(), second.c_str());
    std::string result = text;
    g_free(text);
    return result;
}

// Each outcome ends a pending Undo. An item stored just as given gets no message, since its new
// row shows it.
void Add(const std::string &path) {
    std::string stored, warning, error;
    if (!AddListedItem(path, &stored, &warning, &error)) {
        ShowRefusal(error);
    } else if (!warning.empty()) {
        // Added all the same, as the command adds it: the item may be
        // installed later, or its flaw mended.
        gState->removed.reset();
        ShowMessage(GTK_MESSAGE_WARNING, Format2(_("Added %s, but it cannot start now: %s."), stored, warning), false);
    } else if (stored != path) {
        // As the command says it: the entry is not what was chosen.
        gState->removed.reset();
        ShowMessage(GTK_MESSAGE_INFO, Format(_("Added %s."), stored), false);
    } else {
        HideMessage();
    }
    ScheduleReload();
}

void ChooseFile(bool bundle) {
    GtkFileFilter *bundles = nullptr;
    if (bundle) {
        // A bundle is a folder, so only this case passes a filter, which makes the chooser take
        // folders.
        bundles = gtk_file_filter_new();
        gtk_file_filter_set_name(bundles, _("Application bundles (*.app)"));
        gtk_file_filter_add_pattern(bundles, "*.app");
    }
    std::string path;
    if (ChooseLocalPath(GTK_WINDOW(gState->window),
                        bundle ? _("Add an Application Bundle") : _("Add a Program, Script or Desktop Entry"), bundles,
                        &path)) {
        Add(path);
    }
}

std::string StateText(const ShownItem &item) {
    return item.starts ? _("Starts at login") : Format(_("Does not start: %s"), item.state);
}

// The index must be the item's position in gState->items, and hideSwitches must already have a
// slot for it. The handlers get the index plus one as their data, so they look the item up again
// when they run.
GtkWidget *ItemRow(const ShownItem &item, size_t index) {
    GtkWidget *row = gtk_list_box_row_new();
    gpointer at = GSIZE_TO_POINTER(index + 1);
    g_object_set_data(G_OBJECT(row), "item", at);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    g_object_set(box, "margin", 6, nullptr);
    GtkWidget *image;
    if (item.icon.empty()) {
        image = gtk_image_new_from_icon_name(item.source == ItemSource::kOwnList || item.source == ItemSource::kAllUsersList
                                                 ? "application-x-executable"
                                                 : "system-run",
                                             GTK_ICON_SIZE_DND);
    } else if (item.icon[0] == '/') {
        // Scaled to fit 32 by 32 pixels with its proportions kept. An image that cannot be loaded
        // gives null and the general icon; otherwise the image widget holds its own reference, so
        // this one is released.
        GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file_at_size(item.icon.c_str(), 32, 32, nullptr);
        image = pixbuf != nullptr ? gtk_image_new_from_pixbuf(pixbuf)
                                  : gtk_image_new_from_icon_name("application-x-executable", GTK_ICON_SIZE_DND);
        if (pixbuf != nullptr) g_object_unref(pixbuf);
    } else {
        image = gtk_image_new_from_icon_name(item.icon.c_str(), GTK_ICON_SIZE_DND);
    }
    gtk_image_set_pixel_size(GTK_IMAGE(image), 32);
    gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);

    GtkWidget *texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    GtkWidget *name = gtk_label_new(item.name.c_str());
    gtk_label_set_xalign(GTK_LABEL(name), 0);
    gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_END);
    // Bold comes from attributes instead of markup, so a name holding & or < is shown as it is.
    PangoAttrList *bold = pango_attr_list_new();
    pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(GTK_LABEL(name), bold);
    pango_attr_list_unref(bold);
    GtkWidget *path = gtk_label_new(item.path.c_str());
    gtk_label_set_xalign(GTK_LABEL(path), 0);
    gtk_label_set_ellipsize(GTK_LABEL(path), PANGO_ELLIPSIZE_MIDDLE);
    gtk_style_context_add_class(gtk_widget_get_style_context(path), "dim-label");
    GtkWidget *state = gtk_label_new(StateText(item).c_str());
    gtk_label_set_xalign(GTK_LABEL(state), 0);
    gtk_label_set_line_wrap(GTK_LABEL(state), TRUE);
    gtk_box_pack_start(GTK_BOX(texts), name, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(texts), path, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(texts), state, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), texts, TRUE, TRUE, 0);

    if (item.source != ItemSource::kAutostart) {
        GtkWidget *hideBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        GtkWidget *hideLabel = gtk_label_new(_("Hide"));
        GtkWidget *hide = gtk_switch_new();
        // Set before a handler is connected; otherwise building a row with Hide on would count as
        // a toggle and save.
        gtk_switch_set_active(GTK_SWITCH(hide), item.hide);
        gtk_widget_set_valign(hide, GTK_ALIGN_CENTER);
        NameAccessibly(hide, Format(_("Hide %s"), item.name));
        // Reload remembers which control had the focus by this mark, and PartOfRow finds it again
        // in the new row.
        g_object_set_data(G_OBJECT(hide), "part", const_cast<char *>("hide"));
        gtk_box_pack_start(GTK_BOX(hideBox), hideLabel, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(hideBox), hide, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), hideBox, FALSE, FALSE, 0);
        gState->hideSwitches[index] = hide;
        // An entry without a path, or an all-users list that cannot be edited here, shows its flag
        // but takes no input.
        if (item.source == ItemSource::kOwnList && !item.path.empty()) {
            g_signal_connect(hide, "notify::active", G_CALLBACK(OnHideToggled), at);
        } else if (item.source == ItemSource::kAllUsersList && !item.path.empty() && CanEditAllUsersList()) {
            g_signal_connect(hide, "notify::active", G_CALLBACK(OnAllUsersHideToggled), at);
        } else {
            gtk_widget_set_sensitive(hide, FALSE);
        }
    }
    if (item.source == ItemSource::kAllUsersList && !item.path.empty() && CanEditAllUsersList()) {
        gtk_box_pack_start(GTK_BOX(box), AllUsersRemoveButton(item), FALSE, FALSE, 0);
    }
    // Unlike the switch, this button is also active for an entry without a path: RemoveItem then
    // passes the empty path and the index.
    if (item.source == ItemSource::kOwnList) {
        GtkWidget *remove = gtk_button_new_from_icon_name("list-remove-symbolic", GTK_ICON_SIZE_BUTTON);
        gtk_widget_set_valign(remove, GTK_ALIGN_CENTER);
        gtk_widget_set_tooltip_text(remove, _("Remove (Delete)"));
        NameAccessibly(remove, Format(_("Remove %s"), item.name));
        g_object_set_data(G_OBJECT(remove), "part", const_cast<char *>("remove"));
        g_signal_connect(remove, "clicked", G_CALLBACK(OnRemoveClicked), at);
        gtk_box_pack_start(GTK_BOX(box), remove, FALSE, FALSE, 0);
    }
    gtk_container_add(GTK_CONTAINER(row), box);
    NameAccessibly(row, item.name);
    atk_object_set_description(gtk_widget_get_accessible(row), StateText(item).c_str());
    return row;
}

void Clear(GtkWidget *list) {
    // gtk_container_get_children returns a new list, so destroying the children does not disturb
    // the walk; only the list's nodes are freed after it.
    GList *children = gtk_container_get_children(GTK_CONTAINER(list));
    for (GList *node = children; node != nullptr; node = node->next) gtk_widget_destroy(GTK_WIDGET(node->data));
    g_list_free(children);
}

void ShowProblems(const std::vector<std::string> &problems) {
    // With no problems the bar is left alone, so the Undo offered by RemoveItem outlasts the
    // reload that follows.
    if (problems.empty()) return;
    std::string text;
    for (const std::string &problem : problems) text += (text.empty() ? "" : "\n") + problem;
    ShowMessage(GTK_MESSAGE_WARNING, text, false);
}

// Whether fresh shows the same rows as shown, but for their Hide flags.
bool OnlyHideDiffers(const std::vector<ShownItem> &shown, const std::vector<ShownItem> &fresh) {
    // Compares by position, so the same items in another order count as different and lead to a
    // rebuild.
    if (shown.size() != fresh.size()) return false;
    for (size_t i = 0; i < shown.size(); i++) {
        const ShownItem &a = shown[i], &b = fresh[i];
        if (a.source != b.source || a.index != b.index || a.path != b.path || a.name != b.name || a.icon != b.icon ||
            a.starts != b.starts || a.state != b.state) {
            return false;
        }
    }
    return true;
}

// The control of row whose "part" is part, or the row itself.
GtkWidget *PartOfRow(GtkWidget *row, const std::string &part) {
    if (part.empty()) return row;
    GtkWidget *found = nullptr;
    std::vector<GtkWidget *> pending{row};
    // Walks the widget tree from the row down, with pending as the stack. A mark that the new row
    // lacks falls back to the row, so the focus still has somewhere to go.
    while (!pending.empty() && found == nullptr) {
        GtkWidget *widget = pending.back();
        pending.pop_back();
        const char *mark = static_cast<const char *>(g_object_get_data(G_OBJECT(widget), "part"));
        if (mark != nullptr && part == mark) found = widget;
        if (GTK_IS_CONTAINER(widget)) {
            GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
            for (GList *node = children; node != nullptr; node = node->next) pending.push_back(GTK_WIDGET(node->data));
            g_list_free(children);
        }
    }
    return found != nullptr ? found : row;
}

// With 40 items, the first build makes rows 0 to 15 and the idle call rows 16 to 39; with 10, no
// idle call is added.
constexpr size_t kRowsBeforeMap = 16;

GtkWidget *ListOf(const ShownItem &item) {
    return item.source == ItemSource::kOwnList       ? gState->own
           : item.source == ItemSource::kAllUsersList ? gState->allUsers
                                                      : gState->autostart;
}

// Adds the rows of items[rowsBuilt..end) to their lists.
void AddRows(size_t end) {
    // Continues where the last call stopped, so calling it again builds no row twice. rows and
    // hideSwitches must have been sized for all items.
    for (size_t i = gState->rowsBuilt; i < end; i++) {
        GtkWidget *row = ItemRow(gState->items[i], i);
        gtk_widget_show_all(row);
        gtk_container_add(GTK_CONTAINER(ListOf(gState->items[i])), row);
        gState->rows[i] = row;
    }
    gState->rowsBuilt = std::max(gState->rowsBuilt, end);
}

// Builds the rows afresh from the lists as they are now. A keyboard user
// keeps their place: the control that had the focus keeps it, and when its
// row is gone (removed) the row now in its place, or the last, gets it.
void Reload() {
    // Noted before anything changes: the rows may be about to be destroyed, and ItemOfRow reads
    // the items they were built from.
    std::string focused, focusedPart;
    int focusedSource = -1;
    GtkWidget *focusedList = nullptr;
    int focusedIndex = -1;
    GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(gState->window));
    if (focus != nullptr) {
        const char *mark = static_cast<const char *>(g_object_get_data(G_OBJECT(focus), "part"));
        if (mark != nullptr) focusedPart = mark;
    }
    while (focus != nullptr && !GTK_IS_LIST_BOX_ROW(focus)) focus = gtk_widget_get_parent(focus);
    if (focus != nullptr) {
        if (const ShownItem *item = ItemOfRow(focus)) {
            focused = item->path;
            focusedSource = static_cast<int>(item->source);
            focusedList = gtk_widget_get_parent(focus);
            focusedIndex = gtk_list_box_row_get_index(GTK_LIST_BOX_ROW(focus));
        }
    }
    std::vector<std::string> problems;
    std::vector<ShownItem> fresh = CollectShownItems(&problems);
    // Rows still waiting for the idle call are no obstacle: their switch is null and skipped here,
    // and AddRows later builds them from the new items.
    if (gState->built && OnlyHideDiffers(gState->items, fresh)) {
        // The rows stay: a switch being toggled (it moves before it turns)
        // and the focus are kept.
        for (size_t i = 0; i < fresh.size(); i++) {
            GtkWidget *toggle = gState->hideSwitches[i];
            if (toggle == nullptr || gtk_switch_get_active(GTK_SWITCH(toggle)) == fresh[i].hide) continue;
            // Put as stored, which asks for no change of its own.
            for (auto handler : {reinterpret_cast<gpointer>(OnHideToggled), reinterpret_cast<gpointer>(OnAllUsersHideToggled)}) {
                // Handlers are matched by function and data, so the data has to be the value
                // ItemRow connected with. Blocking the one that is not connected does nothing.
                g_signal_handlers_block_by_func(toggle, handler, GSIZE_TO_POINTER(i + 1));
            }
            gtk_switch_set_active(GTK_SWITCH(toggle), fresh[i].hide);
            for (auto handler : {reinterpret_cast<gpointer>(OnHideToggled), reinterpret_cast<gpointer>(OnAllUsersHideToggled)}) {
                g_signal_handlers_unblock_by_func(toggle, handler, GSIZE_TO_POINTER(i + 1));
            }
        }
        gState->items = std::move(fresh);
        ShowProblems(problems);
        return;
    }
    // From here the old rows' indexes no longer fit, so the arrays are reset and the lists cleared
    // before control returns to the main loop.
    gState->items = std::move(fresh);
    gState->hideSwitches.assign(gState->items.size(), nullptr);
    gState->rows.assign(gState->items.size(), nullptr);
    gState->built = true;
    // A build still pending was meant for the rows that are cleared below.
    if (gState->moreRows != 0) g_source_remove(gState->moreRows);
    gState->moreRows = 0;
    for (GtkWidget *list : {gState->own, gState->allUsers, gState->autostart}) Clear(list);
    // When the all-users list can be edited, its section is shown even if empty, as its heading
    // holds the buttons that add to it.
    bool anyAllUsers = CanEditAllUsersList(), anyAutostart = false;
    for (const ShownItem &item : gState->items) {
        anyAllUsers = anyAllUsers || item.source == ItemSource::kAllUsersList;
        anyAutostart = anyAutostart || item.source == ItemSource::kAutostart;
    }
    // Before the window first maps, only the rows a screen shows: a long
    // list's other rows would keep it from showing, and come right after.
    size_t now = gtk_widget_get_mapped(gState->window) ? gState->items.size()
                                                       : std::min(gState->items.size(), kRowsBeforeMap);
    gState->rowsBuilt = 0;
    AddRows(now);
    GtkWidget *refocus = nullptr;
    // Path and source together identify the row; of two rows with the same path in one list, the
    // first gets the focus.
    for (size_t i = 0; i < gState->rowsBuilt && refocus == nullptr; i++) {
        const ShownItem &item = gState->items[i];
        if (item.path == focused && static_cast<int>(item.source) == focusedSource) refocus = gState->rows[i];
    }
    if (gState->rowsBuilt < gState->items.size()) {
        gState->moreRows = g_idle_add(+[](gpointer) {
            // Cleared because the source ends with this call, so that a later Reload does not
            // remove an id no longer in use.
            gState->moreRows = 0;
            AddRows(gState->items.size());
            return G_SOURCE_REMOVE;
        }, nullptr);
    }
    // Settled before the focus moves: the check of focusedList below reads this visibility.
    gtk_widget_set_visible(gState->allUsers, anyAllUsers);
    gtk_widget_set_visible(gState->allUsersHeading, anyAllUsers);
    gtk_widget_set_visible(gState->autostart, anyAutostart);
    gtk_widget_set_visible(gState->autostartHeading, anyAutostart);
    if (refocus != nullptr) {
        gtk_widget_grab_focus(PartOfRow(refocus, focusedPart));
    } else if (focusedList != nullptr && gtk_widget_get_visible(focusedList)) {
        GList *rows = gtk_container_get_children(GTK_CONTAINER(focusedList));
        int count = static_cast<int>(g_list_length(rows));
        g_list_free(rows);
        if (count > 0) {
            // With the last of 5 rows gone, focusedIndex 4 and count 4 give row 3. With row 1
            // gone, row 1 is the former row 2.
            GtkListBoxRow *row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(focusedList), std::min(focusedIndex, count - 1));
            gtk_widget_grab_focus(GTK_WIDGET(row));
        }
    }
    ShowProblems(problems);
}

// How a change through pkexec ended; the file monitor sees the change too.
void OnAllUsersChanged(GtkMessageType type, const std::string &text) {
    if (type == GTK_MESSAGE_ERROR) {
        ShowRefusal(text);
    } else if (!text.empty()) {
        ShowMessage(type, text, false);
    }
    ScheduleReload();
}

gboolean ReloadNow(gpointer) {
    // Cleared first, because the source ends with this call: a reload scheduled from here on must
    // not try to remove its id.
    gState->reload = 0;
    Reload();
    return G_SOURCE_REMOVE;
}

// Changes come in bursts (a save writes a temporary file and renames it):
// one reload once they settle.
void OnFolderChanged(GFileMonitor *, GFile *, GFile *, GFileMonitorEvent, gpointer) {
    // Each event starts the 150 ms again: events at 0 and 100 ms give one reload at about 250 ms.
    if (gState->reload != 0) g_source_remove(gState->reload);
    gState->reload = g_timeout_add(150, ReloadNow, nullptr);
}

// The rows are rebuilt once the handler that changed the list has
// returned: the switch or button it runs for is among them.
void ScheduleReload() {
    // Also replaces a timer left by OnFolderChanged, so one reload is pending at most.
    if (gState->reload != 0) g_source_remove(gState->reload);
    gState->reload = g_idle_add(ReloadNow, nullptr);
}

void Watch(const std::string &folder) {
    GFile *file = g_file_new_for_path(folder.c_str());
    // Watches the folder, not the file, since a save that renames a new file into place replaces
    // the file itself.
    GFileMonitor *monitor = g_file_monitor_directory(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
    g_object_unref(file);
    // A folder that cannot be watched is skipped; changes made to your own list in this window
    // still schedule a reload themselves.
    if (monitor == nullptr) return;
    g_signal_connect(monitor, "changed", G_CALLBACK(OnFolderChanged), nullptr);
    // The reference is kept, as a monitor stops when its last one is released.
    gState->monitors.push_back(monitor);
}

GtkWidget *Heading(const char *text) {
    GtkWidget *label = gtk_label_new(nullptr);
    // Escapes the text but keeps its underscore, which marks the mnemonic.
    gchar *markup = g_markup_printf_escaped("<b>%s</b>", text);
    gtk_label_set_markup_with_mnemonic(GTK_LABEL(label), markup);
    g_free(markup);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    g_object_set(label, "margin-top", 8, "margin-bottom", 4, nullptr);
    return label;
}

GtkWidget *List(const char *name, GtkWidget *heading) {
    GtkWidget *list = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
    NameAccessibly(list, name);
    if (heading != nullptr) {
        gtk_label_set_mnemonic_widget(GTK_LABEL(heading), list);
        // The heading's mnemonic goes to the list's first row, where the
        // arrows, Tab and Delete work.
        g_signal_connect(list, "mnemonic-activate", G_CALLBACK(+[](GtkWidget *box, gboolean, gpointer) -> gboolean {
            GtkListBoxRow *first = gtk_list_box_get_row_at_index(GTK_LIST_BOX(box), 0);
            if (first != nullptr) gtk_widget_grab_focus(GTK_WIDGET(first));
            // TRUE stops GTK's own handling, also when the list is empty.
            return TRUE;
        }), nullptr);
        AtkObject *object = gtk_widget_get_accessible(list);
        atk_object_add_relationship(object, ATK_RELATION_LABELLED_BY, gtk_widget_get_accessible(heading));
    }
    return list;
}

// The bar's own close button comes without a name a screen reader can say.
void NameCloseButton(GtkWidget *widget) {
    // Undo has its own name, so gState->undo must be set before this runs. The walk uses
    // gtk_container_forall because it also visits a container's internal children, which
    // gtk_container_get_children may leave out.
    if (GTK_IS_BUTTON(widget) && widget != gState->undo) {
        NameAccessibly(widget, _("Close the message"));
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget *child, gpointer) { NameCloseButton(child); }, nullptr);
    }
}

}  // namespace

GtkWidget *ShowLoginItemsWindow() {
    gState = new State();
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gState->window = window;
    gtk_window_set_title(GTK_WINDOW(window), _("Login Items"));
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 560);
    gtk_window_set_icon_name(GTK_WINDOW(window), "preferences-system");
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    // Ctrl+Z puts back what was removed, while the bar offers its Undo.
    g_signal_connect(window, "key-press-event", G_CALLBACK(+[](GtkWidget *, GdkEventKey *event, gpointer) -> gboolean {
        bool z = event->keyval == GDK_KEY_z || event->keyval == GDK_KEY_Z;
        // The mask drops Caps Lock and Num Lock, so Ctrl+Z works with either on, and Z is accepted
        // for Caps Lock. Ctrl+Shift+Z does not match, as Shift stays in the mask.
        if (!z || (event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK) return FALSE;
        if (!gState->removed) return FALSE;
        OnUndo();
        return TRUE;
    }), nullptr);

    GtkWidget *outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gState->bar = gtk_info_bar_new();
    gtk_info_bar_set_show_close_button(GTK_INFO_BAR(gState->bar), TRUE);
    gState->barLabel = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(gState->barLabel), TRUE);
    gtk_label_set_xalign(GTK_LABEL(gState->barLabel), 0);
    gtk_label_set_selectable(GTK_LABEL(gState->barLabel), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(gState->bar))), gState->barLabel);
    gState->undo = gtk_info_bar_add_button(GTK_INFO_BAR(gState->bar), _("_Undo"), 1);
    NameAccessibly(gState->undo, _("Undo"));
    NameAccessibly(gState->bar, _("Message"));
    NameCloseButton(gState->bar);
    g_signal_connect(gState->bar, "response", G_CALLBACK(+[](GtkInfoBar *, gint response, gpointer) {
        // 1 is the id given to the Undo button above; the bar's close button sends another one.
        if (response == 1) {
            OnUndo();
        } else {
            HideMessage();
        }
    }), nullptr);
    gtk_box_pack_start(GTK_BOX(outer), gState->bar, FALSE, FALSE, 0);

    GtkWidget *buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    g_object_set(buttons, "margin", 8, nullptr);
    gtk_box_pack_start(GTK_BOX(buttons), DialogButton(_("Add _Program…"), _("Add a program, script or desktop entry"),
                                                [] { ChooseFile(false); }), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(buttons), DialogButton(_("Add _Bundle…"), _("Add an application bundle"),
                                                [] { ChooseFile(true); }), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(buttons), DialogButton(_("Add _Application…"), _("Add an installed application"), [] {
                           std::string entry;
                           if (ChooseApplication(GTK_WINDOW(gState->window), &entry)) Add(entry);
                       }), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(outer), buttons, FALSE, FALSE, 0);

    GtkWidget *scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_vexpand(scroller, TRUE);
    NameAccessibly(scroller, _("Login items"));
    GtkWidget *content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    g_object_set(content, "margin-start", 12, "margin-end", 12, "margin-bottom", 12, nullptr);
    GtkWidget *ownHeading = Heading(_("_Your login items"));
    gState->own = List(_("Your login items"), ownHeading);
    gState->allUsersHeading = Heading(CanEditAllUsersList() ? _("_For all users") : _("_For all users (read-only)"));
    gState->allUsers = List(_("Login items for all users"), gState->allUsersHeading);
    if (CanEditAllUsersList()) {
        // The buttons go under the heading, which is shown and hidden with them.
        GtkWidget *heading = gState->allUsersHeading;
        // List has already tied the mnemonic to the label itself, so the field can now stand for
        // the box around it, and Reload shows or hides both at once.
        gState->allUsersHeading = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_box_pack_start(GTK_BOX(gState->allUsersHeading), heading, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(gState->allUsersHeading), AllUsersAddButtons(GTK_WINDOW(window), OnAllUsersChanged),
                           FALSE, FALSE, 0);
    }
    gState->autostartHeading = Heading(_("Started by the _desktop (autostart, read-only)"));
    gState->autostart = List(_("Desktop autostart entries"), gState->autostartHeading);
    for (GtkWidget *widget : {ownHeading, gState->own, gState->allUsersHeading, gState->allUsers,
                              gState->autostartHeading, gState->autostart}) {
        gtk_box_pack_start(GTK_BOX(content), widget, FALSE, FALSE, 0);
    }
    g_signal_connect(gState->own, "key-press-event", G_CALLBACK(OnListKey), nullptr);
    gtk_container_add(GTK_CONTAINER(scroller), content);
    gtk_box_pack_start(GTK_BOX(outer), scroller, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), outer);

    gtk_widget_show_all(outer);
    // gtk_widget_show_all has just shown the bar too; it stays hidden until there is a message.
    gtk_widget_hide(gState->bar);
    // Watching starts before the first Reload, so a change made in between brings another reload
    // and is not missed.
    for (bool allUsers : {false, true}) Watch(ParentFolder(ListFilePath(allUsers)));
    for (const std::string &folder : AutostartFolders()) Watch(folder);
    // The window maps with its rows, not empty first.
    Reload();
    gtk_widget_show(window);
    return window;
}
