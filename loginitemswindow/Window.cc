#include "Window.h"

#include "AllUsersCommand.h"
#include "AllUsersControls.h"
#include "AppChooser.h"
#include "AutostartEdit.h"
#include "AutostartEntries.h"
#include "ChangeQueue.h"
#include "CommandDialog.h"
#include "Controls.h"
#include "ItemRow.h"
#include "ItemsModel.h"
#include "ListEdit.h"
#include "ListScope.h"
#include "MessageBar.h"
#include "PathText.h"
#include "ShownItems.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <libintl.h>

#define _(text) gettext(text)

namespace {

struct Removed {
    CFIndex index = -1;
    CFOwned entry;
    std::string name;
};

struct Collected {
    std::vector<ShownItem> items;
    std::vector<std::string> problems;
};

struct State {
    GtkWidget *window;
    ItemsModel model;
    GtkWidget *allUsers, *own, *autostart;  // the three lists, in start order
    GtkWidget *allUsersSection;             // the all-users heading, buttons, list and placeholder
    RowActions actions;
    std::shared_ptr<Removed> removed;  // what Undo puts back
    std::vector<GFileMonitor *> monitors;
    guint settle = 0;          // a reload once a burst of file changes settles
    bool reloading = false;    // a reload is reading the lists
    bool reloadAgain = false;  // and another is wanted after it
    std::shared_ptr<const Collected> showing;  // what is being shown a slice at a time, if not all yet
    guint slicing = 0;                         // the idle that shows its next slice
    std::string problems;      // what the last reload found wrong, as announced
    std::string focusKey;      // the key of a row to focus once it shows (a new one)
};

// Set first in ShowLoginItemsWindow; the functions here use it without checking for null.
State *gState;

constexpr size_t kRowsBeforeMap = 16;
// New rows (the rows after the first screen's, or many brought by one
// reload) are added kRowsPerStep at a time, for at most about kSliceUs
// per main-loop turn (a row takes about half a millisecond to make).
constexpr size_t kRowsPerStep = 8;
constexpr gint64 kSliceUs = 10000;

// The format, translated or not, must take exactly one string, or g_strdup_printf reads arguments
// that are not there.
std::string Format(const char *format, const std::string &value) {
    gchar *text = g_strdup_printf(format, value.c_str());
    std::string result = text;
    g_free(text);
    return result;
}

// What a change to your list finds its entry again by when it runs.
ShownEntry EntryOf(const ShownItem &item) { return {item.index, item.path, item.entry.get()}; }

// What an item being added is called until its row shows: its file's name.
std::string ShownName(const std::string &path) { return LastPathComponent(path); }

void ShowRefusal(const std::string &error) {
    gState->removed.reset();
    Announce(GTK_MESSAGE_ERROR, error, false);
}

// --- Reading the lists, off the main loop ---------------------------------

std::string KeyOf(ItemSource source, const std::string &path) {
    ShownItem item;
    item.source = source;
    item.path = path;
    return ItemKey(item);
}

GtkWidget *RowWithKey(GtkWidget *list, const std::string &key) {
    for (int i = 0;; i++) {
        GtkListBoxRow *row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), i);
        if (row == nullptr) return nullptr;
        LiItemObject *object = ItemOfRow(GTK_WIDGET(row));
        if (object != nullptr && ItemKey(ItemOf(object)) == key) return GTK_WIDGET(row);
    }
}

void ShowProblems(const std::vector<std::string> &problems) {
    std::string text;
    for (const std::string &problem : problems) text += (text.empty() ? "" : "\n") + problem;
    // Said once, not again with every reload that finds the same.
    if (text == gState->problems) return;
    gState->problems = text;
    if (!text.empty()) Announce(GTK_MESSAGE_WARNING, text, false);
}

// Applies what a reload read. A keyboard user keeps their place: rows that
// stay keep their widgets and so the focus; when the focused row goes, the
// row now in its place, or the last, gets it. At most maxNew rows are
// made: false while some are left for a later call.
bool Apply(const Collected &collected, size_t maxNew) {
    GtkWidget *focusedList = nullptr;
    int focusedIndex = -1;
    GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(gState->window));
    while (focus != nullptr && !GTK_IS_LIST_BOX_ROW(focus)) focus = gtk_widget_get_parent(focus);
    if (focus != nullptr) {
        focusedList = gtk_widget_get_parent(focus);
        focusedIndex = gtk_list_box_row_get_index(GTK_LIST_BOX_ROW(focus));
    }
    bool done = ApplyItemsUpTo(gState->model, collected.items, maxNew);
    gtk_widget_set_visible(gState->allUsersSection, CanEditAllUsersList() ||
                                                        g_list_model_get_n_items(G_LIST_MODEL(gState->model.allUsers)) > 0);
    if (focusedList != nullptr && gtk_window_get_focus(GTK_WINDOW(gState->window)) == nullptr) {
        int count = static_cast<int>(g_list_model_get_n_items(
            G_LIST_MODEL(focusedList == gState->own ? gState->model.own
                         : focusedList == gState->allUsers ? gState->model.allUsers
                                                            : gState->model.autostart)));
        if (count > 0) {
            gtk_widget_grab_focus(GTK_WIDGET(
                gtk_list_box_get_row_at_index(GTK_LIST_BOX(focusedList), std::min(focusedIndex, count - 1))));
        } else {
            gtk_widget_grab_focus(focusedList);
        }
    }
    if (!gState->focusKey.empty()) {
        for (GtkWidget *list : {gState->allUsers, gState->own, gState->autostart}) {
            if (GtkWidget *row = RowWithKey(list, gState->focusKey)) {
                gtk_widget_grab_focus(row);
                gState->focusKey.clear();
                break;
            }
        }
    }
    ShowProblems(collected.problems);
    return done;
}

// Shows slices of collected for about kSliceUs; true once it is all shown.
bool ShowSlices(const Collected &collected) {
    const gint64 start = g_get_monotonic_time();
    bool done;
    do {
        done = Apply(collected, kRowsPerStep);
    } while (!done && g_get_monotonic_time() - start < kSliceUs);
    return done;
}

// Shows the rest of what is being shown a slice per main-loop turn, so
// that the window keeps answering (and drawing) while many rows come.
void ShowTheRestLater() {
    if (gState->slicing != 0) return;
    gState->slicing = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer) -> gboolean {
        if (!ShowSlices(*gState->showing)) return G_SOURCE_CONTINUE;
        gState->showing.reset();
        gState->slicing = 0;
        return G_SOURCE_REMOVE;
    }, nullptr, nullptr);
}

// Shows collected, replacing what was being shown: a slice now, the rest
// later.
void Show(std::shared_ptr<const Collected> collected) {
    gState->showing = std::move(collected);
    if (!ShowSlices(*gState->showing)) {
        ShowTheRestLater();
        return;
    }
    gState->showing.reset();
    if (gState->slicing != 0) g_source_remove(gState->slicing);
    gState->slicing = 0;
}

void StartReload();

void OnCollected(GObject *, GAsyncResult *result, gpointer) {
    std::shared_ptr<const Collected> collected(
        static_cast<Collected *>(g_task_propagate_pointer(G_TASK(result), nullptr)));
    gState->reloading = false;
    if (collected) Show(std::move(collected));
    if (gState->reloadAgain) {
        gState->reloadAgain = false;
        StartReload();
    }
}

// Reads the lists in a worker: reading plans every item (a thousand take a
// while), and the read waits while a change of this window holds the
// preferences service. One reload at a time; one asked meanwhile follows it.
void StartReload() {
    if (gState->reloading) {
        gState->reloadAgain = true;
        return;
    }
    gState->reloading = true;
    GTask *task = g_task_new(nullptr, nullptr, OnCollected, nullptr);
    g_task_run_in_thread(task, [](GTask *t, gpointer, gpointer, GCancellable *) {
        auto *collected = new Collected();
        collected->items = CollectShownItems(&collected->problems);
        g_task_return_pointer(t, collected, [](gpointer data) { delete static_cast<Collected *>(data); });
    });
    g_object_unref(task);
}

// Changes come in bursts (a save writes a temporary file and renames it):
// one reload once they settle.
void OnFolderChanged(GFileMonitor *, GFile *, GFile *, GFileMonitorEvent, gpointer) {
    if (gState->settle != 0) g_source_remove(gState->settle);
    gState->settle = g_timeout_add(150, [](gpointer) {
        gState->settle = 0;
        StartReload();
        return G_SOURCE_REMOVE;
    }, nullptr);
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

// --- Changes, each in the change queue ------------------------------------

// Marks object busy with change, which ended follows up on the main loop.
void Begin(LiItemObject *object, Change change) {
    LiItemObject *held = LI_ITEM_OBJECT(g_object_ref(object));
    auto ended = std::move(change.ended);
    change.ended = [held, ended](ChangeEnd end, const std::string &error) {
        if (end == ChangeEnd::kCancelled) {
            Announce(GTK_MESSAGE_INFO, Format(_("The change to %s was cancelled."), ItemOf(held).name), false);
        } else if (end == ChangeEnd::kFailed) {
            ShowRefusal(error);
        }
        if (ended) ended(end, error);
        g_object_set_data(G_OBJECT(held), "pending", nullptr);
        SetBusy(held, false);
        g_object_unref(held);
        StartReload();
    };
    GCancellable *cancellable = QueueChange(std::move(change));
    g_object_set_data_full(G_OBJECT(object), "pending", cancellable, g_object_unref);
    SetBusy(object, true);
}

// Queues change, which belongs to no row, shown in the pending strip with
// its Cancel while it waits or runs.
void QueueShown(Change change, const std::string &doing, const std::string &cancelName) {
    auto handle = std::make_shared<unsigned>(0);
    auto ended = std::move(change.ended);
    change.ended = [handle, ended](ChangeEnd end, const std::string &error) {
        EndPending(*handle);
        ended(end, error);
    };
    GCancellable *cancellable = QueueChange(std::move(change));
    *handle = BeginPending(doing, cancelName, cancellable);
    g_object_unref(cancellable);
}

void CancelChange(LiItemObject *object) {
    auto *cancellable = static_cast<GCancellable *>(g_object_get_data(G_OBJECT(object), "pending"));
    if (cancellable != nullptr) g_cancellable_cancel(cancellable);
}

void TurnOff(LiItemObject *object, bool off) {
    const ShownItem item = ItemOf(object);
    if (IsBusy(object)) return;
    if (item.source == ItemSource::kAllUsersList) {
        // As Start minimized goes: through pkexec's own queue, a refusal
        // put back by the reload that follows.
        if (!CanEditAllUsersList()) return;
        MarkAsked(object);
        SetAllUsersTurnedOff(item, off);
        return;
    }
    Change change;
    change.ownList = item.source == ItemSource::kOwnList;
    change.run = [item, off](std::string *error) {
        return item.source == ItemSource::kOwnList ? SetListedItemTurnedOff(EntryOf(item), off, error)
                                                   : SetAutostartTurnedOff(item.path, off, error);
    };
    // Shown as asked until the reload that follows says what is stored.
    change.ended = [object, off](ChangeEnd end, const std::string &) {
        if (end != ChangeEnd::kDone) return;
        ShownItem now = ItemOf(object);
        now.turnedOff = off;
        SetItem(object, now);
    };
    Begin(object, std::move(change));
}

void StartMinimized(LiItemObject *object, bool minimized) {
    const ShownItem item = ItemOf(object);
    if (item.source == ItemSource::kAllUsersList) {
        // Through pkexec, which runs its own queue; a refusal is put back
        // by the reload that follows.
        MarkAsked(object);
        SetAllUsersHide(item, minimized);
        return;
    }
    Change change;
    change.ownList = true;
    change.run = [item, minimized](std::string *error) {
        return SetListedItemHidden(EntryOf(item), minimized, error);
    };
    change.ended = [object, minimized](ChangeEnd end, const std::string &) {
        if (end != ChangeEnd::kDone) return;
        ShownItem now = ItemOf(object);
        now.hide = minimized;
        SetItem(object, now);
    };
    Begin(object, std::move(change));
}

void Remove(LiItemObject *object) {
    const ShownItem item = ItemOf(object);
    if (item.source != ItemSource::kOwnList || IsBusy(object)) return;
    auto removed = std::make_shared<Removed>();
    removed->index = item.index;
    removed->name = item.name;
    Change change;
    change.ownList = true;
    change.run = [item, removed](std::string *error) {
        return RemoveListedItem(EntryOf(item), &removed->entry, error);
    };
    change.ended = [removed](ChangeEnd end, const std::string &) {
        if (end != ChangeEnd::kDone) return;
        gState->removed = removed;
        Announce(GTK_MESSAGE_INFO, Format(_("Removed %s."), removed->name), true);
    };
    Begin(object, std::move(change));
}

void Undo() {
    std::shared_ptr<Removed> removed = std::move(gState->removed);
    if (!removed) return;
    HideMessage();
    Change change;
    change.ownList = true;
    change.run = [removed](std::string *error) { return RestoreListedItem(removed->index, removed->entry.get(), error); };
    change.ended = [removed](ChangeEnd end, const std::string &error) {
        if (end == ChangeEnd::kDone) {
            Announce(GTK_MESSAGE_INFO, Format(_("Put %s back."), removed->name), false);
        } else if (end == ChangeEnd::kFailed) {
            ShowRefusal(error);
        } else {
            // Still removed: Undo stays on offer.
            gState->removed = removed;
            Announce(GTK_MESSAGE_INFO, Format(_("The change to %s was cancelled."), removed->name), true);
        }
        StartReload();
    };
    QueueShown(std::move(change), Format(_("Putting %s back…"), removed->name),
               Format(_("Cancel putting %s back"), removed->name));
}

void Add(const std::string &path) {
    auto stored = std::make_shared<std::string>();
    auto warning = std::make_shared<std::string>();
    Change change;
    change.ownList = true;
    change.run = [path, stored, warning](std::string *error) { return AddListedItem(path, stored.get(), warning.get(), error); };
    change.ended = [path, stored, warning](ChangeEnd end, const std::string &error) {
        if (end == ChangeEnd::kFailed) {
            ShowRefusal(error);
        } else if (end == ChangeEnd::kDone) {
            gState->removed.reset();
            // Added all the same, as the command adds it: the item may be
            // installed later, or its flaw mended.
            Announce(warning->empty() ? GTK_MESSAGE_INFO : GTK_MESSAGE_WARNING,
                     warning->empty() ? Format(_("Added %s."), *stored)
                                      : Format(_("Added %s, but it cannot start now."), *stored) + " " + *warning,
                     false);
            gState->focusKey = KeyOf(ItemSource::kOwnList, *stored);
        } else {
            Announce(GTK_MESSAGE_INFO, Format(_("The change to %s was cancelled."), ShownName(path)), false);
        }
        StartReload();
    };
    QueueShown(std::move(change), Format(_("Adding %s…"), ShownName(path)), Format(_("Cancel adding %s"), ShownName(path)));
}

void AddCommand() {
    CustomCommand command;
    if (!AskForCommand(GTK_WINDOW(gState->window), false, &command)) return;
    auto written = std::make_shared<std::string>();
    Change change;
    change.run = [command, written](std::string *error) { return AddCustomCommand(command, written.get(), error); };
    change.ended = [command, written](ChangeEnd end, const std::string &error) {
        if (end == ChangeEnd::kFailed) {
            ShowRefusal(error);
        } else if (end == ChangeEnd::kDone) {
            gState->removed.reset();
            Announce(GTK_MESSAGE_INFO, Format(_("Added %s."), command.name), false);
            gState->focusKey = KeyOf(ItemSource::kAutostart, *written);
        } else {
            Announce(GTK_MESSAGE_INFO, Format(_("The change to %s was cancelled."), command.name), false);
        }
        StartReload();
    };
    QueueShown(std::move(change), Format(_("Adding %s…"), command.name), Format(_("Cancel adding %s"), command.name));
}

void Edit(LiItemObject *object) {
    const ShownItem item = ItemOf(object);
    if (!item.editable || IsBusy(object)) return;
    CustomCommand command;
    std::string error;
    if (!ReadCustomCommand(item.path, &command, &error)) {
        ShowRefusal(error);
        return;
    }
    if (!AskForCommand(GTK_WINDOW(gState->window), true, &command)) return;
    Change change;
    change.run = [item, command](std::string *why) { return EditCustomCommand(item.path, command, why); };
    change.ended = [command](ChangeEnd end, const std::string &) {
        if (end == ChangeEnd::kDone) Announce(GTK_MESSAGE_INFO, Format(_("Saved %s."), command.name), false);
    };
    Begin(object, std::move(change));
}

// --- The window -----------------------------------------------------------

std::set<std::string> ListedPaths(GListStore *store) {
    std::set<std::string> paths;
    for (guint i = 0; i < g_list_model_get_n_items(G_LIST_MODEL(store)); i++) {
        auto *object = LI_ITEM_OBJECT(g_list_model_get_item(G_LIST_MODEL(store), i));
        paths.insert(ItemOf(object).path);
        g_object_unref(object);
    }
    return paths;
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

// How a change through pkexec ended; the file monitor sees the change too.
void OnAllUsersChanged(GtkMessageType type, const std::string &text) {
    if (type == GTK_MESSAGE_ERROR) {
        ShowRefusal(text);
    } else if (!text.empty()) {
        Announce(type, text, false);
    }
    StartReload();
}

// Delete on one of your items removes it.
gboolean OnListKey(GtkWidget *list, GdkEventKey *event, gpointer) {
    if (event->keyval != GDK_KEY_Delete && event->keyval != GDK_KEY_KP_Delete) return FALSE;
    GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(gState->window));
    while (focus != nullptr && !GTK_IS_LIST_BOX_ROW(focus)) focus = gtk_widget_get_parent(focus);
    if (focus == nullptr || gtk_widget_get_parent(focus) != list) return FALSE;
    LiItemObject *object = ItemOfRow(focus);
    if (object == nullptr) return FALSE;
    Remove(object);
    return TRUE;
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

// Shown below a list while it is empty, saying how to fill it. A label of
// its own rather than the list box's placeholder, which assistive
// technologies do not see.
GtkWidget *Placeholder(GListStore *store, const char *text) {
    GtkWidget *label = gtk_label_new(text);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    g_object_set(label, "margin", 12, nullptr);
    gtk_style_context_add_class(gtk_widget_get_style_context(label), "dim-label");
    gtk_widget_set_no_show_all(label, TRUE);
    auto update = +[](GListModel *model, guint, guint, guint, gpointer widget) {
        gtk_widget_set_visible(GTK_WIDGET(widget), g_list_model_get_n_items(model) == 0);
    };
    g_signal_connect_object(store, "items-changed", G_CALLBACK(update), label, GConnectFlags(0));
    update(G_LIST_MODEL(store), 0, 0, 0, label);
    return label;
}

// A list box bound to store: the model makes and drops rows, one per
// object, as the store's splices say.
GtkWidget *List(const char *name, GtkWidget *heading, GListStore *store) {
    GtkWidget *list = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
    NameAccessibly(list, name);
    gtk_list_box_bind_model(GTK_LIST_BOX(list), G_LIST_MODEL(store), [](gpointer object, gpointer) {
        return ItemRowNew(LI_ITEM_OBJECT(object), &gState->actions);
    }, nullptr, nullptr);
    gtk_label_set_mnemonic_widget(GTK_LABEL(heading), list);
    // The heading's mnemonic goes to the list's first row, where the
    // arrows, Tab and Delete work.
    g_signal_connect(list, "mnemonic-activate", G_CALLBACK(+[](GtkWidget *box, gboolean, gpointer) -> gboolean {
        GtkListBoxRow *first = gtk_list_box_get_row_at_index(GTK_LIST_BOX(box), 0);
        gtk_widget_grab_focus(first != nullptr ? GTK_WIDGET(first) : box);
        return TRUE;
    }), nullptr);
    atk_object_add_relationship(gtk_widget_get_accessible(list), ATK_RELATION_LABELLED_BY,
                                gtk_widget_get_accessible(heading));
    return list;
}

GtkWidget *AddButtons() {
    GtkWidget *buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    g_object_set(buttons, "margin", 8, nullptr);
    gtk_box_pack_start(GTK_BOX(buttons), DialogButton(_("Add _Program…"), _("Add a program, script or desktop entry"),
                                                [] { ChooseFile(false); }), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(buttons), DialogButton(_("Add _Bundle…"), _("Add an application bundle"),
                                                [] { ChooseFile(true); }), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(buttons), DialogButton(_("Add _Application…"), _("Add an installed application"), [] {
                           std::string entry;
                           if (ChooseApplication(GTK_WINDOW(gState->window), ListedPaths(gState->model.own), &entry)) {
                               Add(entry);
                           }
                       }), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(buttons), DialogButton(_("Add _Command…"),
                                                _("Add a command the desktop starts at login (autostart)"), AddCommand),
                       FALSE, FALSE, 0);
    return buttons;
}

}  // namespace

GtkWidget *ShowLoginItemsWindow() {
    gState = new State();
    gState->model = ItemsModelNew();
    gState->actions = {TurnOff, StartMinimized, Remove, Edit, CancelChange, CanEditAllUsersList()};
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gState->window = window;
    gtk_window_set_title(GTK_WINDOW(window), _("Login Items"));
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 560);
    gtk_window_set_icon_name(GTK_WINDOW(window), "preferences-system");
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    // Ctrl+Z puts back what was removed, while the bar offers its Undo.
    g_signal_connect(window, "key-press-event", G_CALLBACK(+[](GtkWidget *, GdkEventKey *event, gpointer) -> gboolean {
        bool z = event->keyval == GDK_KEY_z || event->keyval == GDK_KEY_Z;
        if (!z || (event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK) return FALSE;
        if (!gState->removed) return FALSE;
        Undo();
        return TRUE;
    }), nullptr);

    GtkWidget *outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(outer), MessageBarNew(Undo, [] { gState->removed.reset(); }), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(outer), PendingStripNew(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(outer), AddButtons(), FALSE, FALSE, 0);

    GtkWidget *scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_vexpand(scroller, TRUE);
    NameAccessibly(scroller, _("Login items"));
    GtkWidget *content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    g_object_set(content, "margin-start", 12, "margin-end", 12, "margin-bottom", 12, nullptr);

    // In start order: the all-users list first, then yours, then the
    // desktop's autostart entries.
    GtkWidget *allUsersHeading = Heading(CanEditAllUsersList() ? _("_For all users") : _("_For all users (read-only)"));
    gState->allUsers = List(_("Login items for all users"), allUsersHeading, gState->model.allUsers);
    gState->allUsersSection = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(gState->allUsersSection), allUsersHeading, FALSE, FALSE, 0);
    if (CanEditAllUsersList()) {
        gtk_box_pack_start(GTK_BOX(gState->allUsersSection),
                           AllUsersAddButtons(GTK_WINDOW(window), OnAllUsersChanged,
                                              [] { return ListedPaths(gState->model.allUsers); }),
                           FALSE, FALSE, 0);
    }
    GtkWidget *ownHeading = Heading(_("_Your login items"));
    gState->own = List(_("Your login items"), ownHeading, gState->model.own);
    GtkWidget *autostartHeading = Heading(_("Started by the _desktop (autostart)"));
    gState->autostart = List(_("Desktop autostart entries"), autostartHeading, gState->model.autostart);
    gtk_box_pack_start(GTK_BOX(gState->allUsersSection), gState->allUsers, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(gState->allUsersSection),
                       Placeholder(gState->model.allUsers, _("No login items for all users.")), FALSE, FALSE, 0);
    for (GtkWidget *widget : {gState->allUsersSection, ownHeading, gState->own,
                              Placeholder(gState->model.own, _("No login items. Add one with the buttons above.")),
                              autostartHeading, gState->autostart,
                              Placeholder(gState->model.autostart,
                                          _("No autostart entries. Add a command with the button above."))}) {
        gtk_box_pack_start(GTK_BOX(content), widget, FALSE, FALSE, 0);
    }
    g_signal_connect(gState->own, "key-press-event", G_CALLBACK(OnListKey), nullptr);
    gtk_container_add(GTK_CONTAINER(scroller), content);
    gtk_box_pack_start(GTK_BOX(outer), scroller, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), outer);
    gtk_widget_show_all(outer);

    for (bool allUsers : {false, true}) Watch(ParentFolder(ListFilePath(allUsers)));
    for (const std::string &folder : AutostartFolders()) Watch(folder);
    // The window maps with its rows, not empty first: the first read is
    // made here, before any change can hold the preferences service. Only
    // the rows a screen shows are made before the map, where a long list's
    // others would keep it from showing; they come once it is up.
    auto first = std::make_shared<Collected>();
    first->items = CollectShownItems(&first->problems);
    if (!Apply(*first, kRowsBeforeMap)) {
        // The rest once the window is up; a reload finished meanwhile
        // replaces it.
        gState->showing = first;
        ShowTheRestLater();
    }
    gtk_widget_show(window);
    return window;
}
