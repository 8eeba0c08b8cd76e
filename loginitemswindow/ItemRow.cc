#include "ItemRow.h"

#include "AllUsersControls.h"
#include "Controls.h"
#include "ItemIcon.h"

#include <functional>

#include <libintl.h>

#define _(text) gettext(text)

namespace {

constexpr int kIconSize = 32;
constexpr guint kBusyShownAfterMs = 150;

struct Parts {
    LiItemObject *object = nullptr;  // a reference
    const RowActions *actions = nullptr;
    GtkWidget *row = nullptr;
    GtkWidget *name = nullptr, *path = nullptr, *state = nullptr, *delay = nullptr;
    GtkWidget *box = nullptr;        // the row's parts, its icon first
    GtkWidget *icon = nullptr;
    std::string iconShown;           // the item's icon the image was made for
    GtkWidget *spinner = nullptr, *cancel = nullptr;
    GtkWidget *minimized = nullptr;  // the Start minimized switch
    GtkWidget *onOff = nullptr;      // the Start at login switch, shown while the item has one
    GtkWidget *onOffBox = nullptr;   // the switch with its label
    GtkWidget *edit = nullptr, *remove = nullptr;  // edit shown while the item is editable
    GtkWidget *refocus = nullptr;    // the control that had the focus when the row went busy
    bool updating = false;           // switches set to the stored state, which asks for nothing
    bool busy = false;               // as last shown
    guint showBusy = 0;              // shows the spinner and Cancel once a change has taken a while
    ~Parts() {
        if (showBusy != 0) g_source_remove(showBusy);
        g_object_unref(object);
    }
};

std::string Format(const char *format, const std::string &value) {
    gchar *text = g_strdup_printf(format, value.c_str());
    std::string result = text;
    g_free(text);
    return result;
}

void SetText(GtkWidget *label, const std::string &text) {
    if (text != gtk_label_get_text(GTK_LABEL(label))) gtk_label_set_text(GTK_LABEL(label), text.c_str());
}

void SetName(GtkWidget *widget, const std::string &name) {
    AtkObject *accessible = gtk_widget_get_accessible(widget);
    const char *now = atk_object_get_name(accessible);
    if (now == nullptr || name != now) atk_object_set_name(accessible, name.c_str());
}

std::string DelayText(int delay) {
    if (delay <= 0) return "";
    gchar *text = g_strdup_printf(ngettext("Starts %d second after login", "Starts %d seconds after login",
                                           static_cast<unsigned long>(delay)), delay);
    std::string result = text;
    g_free(text);
    return result;
}

bool MayChange(const Parts &parts) {
    const ShownItem &item = ItemOf(parts.object);
    if (item.path.empty()) return false;
    return item.source == ItemSource::kOwnList || item.source == ItemSource::kAutostart ||
           parts.actions->allUsersEditable;
}

void SetSwitch(Parts *parts, GtkWidget *toggle, bool active) {
    if (toggle == nullptr || gtk_switch_get_active(GTK_SWITCH(toggle)) == active) return;
    parts->updating = true;
    gtk_switch_set_active(GTK_SWITCH(toggle), active);
    parts->updating = false;
}

bool HasFocusWithin(GtkWidget *row) {
    GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(gtk_widget_get_toplevel(row)));
    return focus != nullptr && focus != row && gtk_widget_is_ancestor(focus, row);
}

// Brings every part to the item and its busy mark; parts that already say
// the same are left alone.
void Update(Parts *parts) {
    const ShownItem &item = ItemOf(parts->object);
    bool busy = IsBusy(parts->object);
    if (parts->icon == nullptr || item.icon != parts->iconShown) {
        // A reload may bring a new icon (a desktop entry edited, a theme's
        // icon installed): made again only then.
        if (parts->icon != nullptr) gtk_widget_destroy(parts->icon);
        parts->icon = ItemIconNew(item.icon, item.source, kIconSize, gtk_widget_get_scale_factor(parts->row));
        parts->iconShown = item.icon;
        gtk_box_pack_start(GTK_BOX(parts->box), parts->icon, FALSE, FALSE, 0);
        gtk_box_reorder_child(GTK_BOX(parts->box), parts->icon, 0);
        gtk_widget_show(parts->icon);
    }
    // Which controls an item has may change with a reload too (an entry
    // made unreadable, a command edited into one the window cannot edit).
    gtk_widget_set_visible(parts->onOffBox, item.canTurnOff);
    if (parts->edit != nullptr) gtk_widget_set_visible(parts->edit, item.editable);
    SetText(parts->name, item.name);
    SetText(parts->path, item.path);
    std::string state = StateText(item);
    SetText(parts->state, state);
    std::string detail = !item.detail.empty() ? item.detail : item.state;
    gtk_widget_set_tooltip_text(parts->state, detail.empty() ? nullptr : detail.c_str());
    SetText(parts->delay, DelayText(item.delay));
    gtk_widget_set_visible(parts->delay, item.delay > 0);
    SetName(parts->row, item.name);
    AtkObject *accessible = gtk_widget_get_accessible(parts->row);
    const char *described = atk_object_get_description(accessible);
    if (described == nullptr || state != described) atk_object_set_description(accessible, state.c_str());

    bool wasBusy = parts->busy;
    parts->busy = busy;
    if (busy && !wasBusy && HasFocusWithin(parts->row)) {
        // The control about to go insensitive would lose the focus to
        // nowhere: the row holds it meanwhile, and gives it back after.
        parts->refocus = gtk_window_get_focus(GTK_WINDOW(gtk_widget_get_toplevel(parts->row)));
        gtk_widget_grab_focus(parts->row);
    }
    if (busy && !wasBusy) {
        // Most changes end within moments: the spinner and Cancel come only
        // for one that waits, rather than flashing (and laying out a long
        // list again) for each.
        parts->showBusy = g_timeout_add(kBusyShownAfterMs, [](gpointer data) {
            auto *p = static_cast<Parts *>(data);
            p->showBusy = 0;
            gtk_widget_show(p->spinner);
            gtk_widget_show(p->cancel);
            gtk_spinner_start(GTK_SPINNER(p->spinner));
            return G_SOURCE_REMOVE;
        }, parts);
    } else if (!busy && wasBusy) {
        if (parts->showBusy != 0) g_source_remove(parts->showBusy);
        parts->showBusy = 0;
        gtk_spinner_stop(GTK_SPINNER(parts->spinner));
        gtk_widget_hide(parts->spinner);
        gtk_widget_hide(parts->cancel);
    }
    bool may = MayChange(*parts) && !busy;
    if (parts->minimized != nullptr) {
        // While busy the switch shows what was asked, not what is stored.
        if (!busy) SetSwitch(parts, parts->minimized, item.hide);
        gtk_widget_set_sensitive(parts->minimized, may && item.source != ItemSource::kAutostart);
        SetName(parts->minimized, Format(_("Start minimized: %s"), item.name));
    }
    if (parts->onOff != nullptr) {
        if (!busy) SetSwitch(parts, parts->onOff, !item.turnedOff);
        gtk_widget_set_sensitive(parts->onOff, may);
        SetName(parts->onOff, Format(_("Start at login: %s"), item.name));
    }
    for (GtkWidget *button : {parts->edit, parts->remove}) {
        if (button != nullptr) gtk_widget_set_sensitive(button, !busy);
    }
    if (parts->edit != nullptr) SetName(parts->edit, Format(_("Edit %s"), item.name));
    if (parts->remove != nullptr) SetName(parts->remove, Format(_("Remove %s"), item.name));
    SetName(parts->cancel, Format(_("Cancel the change to %s"), item.name));
    if (!busy && wasBusy && parts->refocus != nullptr) {
        GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(gtk_widget_get_toplevel(parts->row)));
        if (focus == parts->row && gtk_widget_is_sensitive(parts->refocus)) gtk_widget_grab_focus(parts->refocus);
        parts->refocus = nullptr;
    }
}

Parts *PartsOf(gpointer row) { return static_cast<Parts *>(g_object_get_data(G_OBJECT(row), "parts")); }

// Runs call once the control's handler has returned (whoever toggled or
// clicked, a screen reader's action included, is answered first), with the
// row's object kept alive until then.
void Later(std::function<void()> call, LiItemObject *object) {
    struct Pending {
        std::function<void()> call;
        LiItemObject *object;
    };
    g_idle_add(+[](gpointer data) {
        auto *pending = static_cast<Pending *>(data);
        pending->call();
        g_object_unref(pending->object);
        delete pending;
        return G_SOURCE_REMOVE;
    }, new Pending{std::move(call), LI_ITEM_OBJECT(g_object_ref(object))});
}

GtkWidget *Labelled(const char *text, GtkWidget *control, const char *tooltip) {
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    GtkWidget *label = gtk_label_new(text);
    gtk_style_context_add_class(gtk_widget_get_style_context(label), "dim-label");
    gtk_widget_set_halign(control, GTK_ALIGN_CENTER);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), control, FALSE, FALSE, 0);
    if (tooltip != nullptr) {
        gtk_widget_set_tooltip_text(label, tooltip);
        gtk_widget_set_tooltip_text(control, tooltip);
    }
    return box;
}

GtkWidget *Text(PangoEllipsizeMode ellipsize) {
    GtkWidget *label = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_ellipsize(GTK_LABEL(label), ellipsize);
    return label;
}

GtkWidget *IconButton(const char *icon, const char *tooltip, const char *part) {
    GtkWidget *button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    gtk_widget_set_tooltip_text(button, tooltip);
    g_object_set_data(G_OBJECT(button), "part", const_cast<char *>(part));
    return button;
}

}  // namespace

std::string StateText(const ShownItem &item) {
    if (item.starts && !item.reason.empty()) return item.reason;
    if (item.starts) return item.once ? _("Starts once, at the next login") : _("Starts at login");
    if (!item.reason.empty()) return item.reason;
    return Format(_("Does not start: %s"), item.state);
}

LiItemObject *ItemOfRow(GtkWidget *row) {
    Parts *parts = PartsOf(row);
    return parts != nullptr ? parts->object : nullptr;
}

GtkWidget *ItemRowNew(LiItemObject *object, const RowActions *actions) {
    const ShownItem &item = ItemOf(object);
    auto *parts = new Parts();
    parts->object = LI_ITEM_OBJECT(g_object_ref(object));
    parts->actions = actions;
    GtkWidget *row = gtk_list_box_row_new();
    parts->row = row;
    g_object_set_data_full(G_OBJECT(row), "parts", parts, [](gpointer data) { delete static_cast<Parts *>(data); });

    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    g_object_set(box, "margin", 6, nullptr);
    parts->box = box;

    GtkWidget *texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    parts->name = Text(PANGO_ELLIPSIZE_END);
    PangoAttrList *bold = pango_attr_list_new();
    pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(GTK_LABEL(parts->name), bold);
    pango_attr_list_unref(bold);
    parts->path = Text(PANGO_ELLIPSIZE_MIDDLE);
    gtk_style_context_add_class(gtk_widget_get_style_context(parts->path), "dim-label");
    parts->state = Text(PANGO_ELLIPSIZE_NONE);
    gtk_label_set_line_wrap(GTK_LABEL(parts->state), TRUE);
    parts->delay = Text(PANGO_ELLIPSIZE_NONE);
    gtk_widget_set_no_show_all(parts->delay, TRUE);
    for (GtkWidget *label : {parts->name, parts->path, parts->state, parts->delay}) {
        gtk_box_pack_start(GTK_BOX(texts), label, FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(box), texts, TRUE, TRUE, 0);

    parts->spinner = gtk_spinner_new();
    // No mnemonic: many rows may be busy at once.
    parts->cancel = gtk_button_new_with_label(_("Cancel"));
    gtk_widget_set_valign(parts->cancel, GTK_ALIGN_CENTER);
    gtk_widget_set_tooltip_text(parts->cancel, _("Drop this change if it has not been written yet"));
    g_signal_connect(parts->cancel, "clicked", G_CALLBACK(+[](GtkButton *, gpointer at) {
        Parts *p = PartsOf(at);
        Later([a = p->actions, o = p->object] { a->cancel(o); }, p->object);
    }), row);
    for (GtkWidget *widget : {parts->spinner, parts->cancel}) {
        gtk_widget_set_no_show_all(widget, TRUE);
        gtk_box_pack_start(GTK_BOX(box), widget, FALSE, FALSE, 0);
    }

    if (item.source != ItemSource::kAutostart) {
        parts->minimized = gtk_switch_new();
        g_object_set_data(G_OBJECT(parts->minimized), "part", const_cast<char *>("minimized"));
        gtk_box_pack_start(GTK_BOX(box), Labelled(_("Start minimized"), parts->minimized, _("Only under X11")),
                           FALSE, FALSE, 0);
        g_signal_connect(parts->minimized, "notify::active", G_CALLBACK(+[](GtkSwitch *toggle, GParamSpec *, gpointer at) {
            Parts *p = PartsOf(at);
            if (p->updating) return;
            bool on = gtk_switch_get_active(toggle);
            Later([a = p->actions, o = p->object, on] { a->startMinimized(o, on); }, p->object);
        }), row);
    }
    // Made for every row, shown while the item has it (Update).
    parts->onOff = gtk_switch_new();
    g_object_set_data(G_OBJECT(parts->onOff), "part", const_cast<char *>("onoff"));
    parts->onOffBox = Labelled(_("Start at login"), parts->onOff, nullptr);
    gtk_box_pack_start(GTK_BOX(box), parts->onOffBox, FALSE, FALSE, 0);
    g_signal_connect(parts->onOff, "notify::active", G_CALLBACK(+[](GtkSwitch *toggle, GParamSpec *, gpointer at) {
        Parts *p = PartsOf(at);
        if (p->updating) return;
        bool off = !gtk_switch_get_active(toggle);
        Later([a = p->actions, o = p->object, off] { a->turnOff(o, off); }, p->object);
    }), row);
    if (item.source == ItemSource::kAutostart) {
        // Only an autostart entry may be a command the window edits.
        parts->edit = IconButton("document-edit-symbolic", _("Edit the command"), "edit");
        g_signal_connect(parts->edit, "clicked", G_CALLBACK(+[](GtkButton *, gpointer at) {
            Parts *p = PartsOf(at);
            Later([a = p->actions, o = p->object] { a->edit(o); }, p->object);
        }), row);
        gtk_box_pack_start(GTK_BOX(box), parts->edit, FALSE, FALSE, 0);
    }
    if (item.source == ItemSource::kAllUsersList && !item.path.empty() && actions->allUsersEditable) {
        gtk_box_pack_start(GTK_BOX(box), AllUsersRemoveButton(item), FALSE, FALSE, 0);
    }
    if (item.source == ItemSource::kOwnList) {
        parts->remove = IconButton("list-remove-symbolic", _("Remove (Delete)"), "remove");
        g_signal_connect(parts->remove, "clicked", G_CALLBACK(+[](GtkButton *, gpointer at) {
            Parts *p = PartsOf(at);
            Later([a = p->actions, o = p->object] { a->remove(o); }, p->object);
        }), row);
        gtk_box_pack_start(GTK_BOX(box), parts->remove, FALSE, FALSE, 0);
    }
    // The row's parts in a window of their own: when a row above is removed
    // or added, only that window moves, where otherwise each of the parts of
    // every row below would be placed again (most of a change's time in a
    // long list).
    GtkWidget *frame = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(frame), TRUE);
    gtk_container_add(GTK_CONTAINER(frame), box);
    gtk_container_add(GTK_CONTAINER(row), frame);
    gtk_widget_show_all(row);
    Update(parts);
    g_signal_connect_object(object, "changed", G_CALLBACK(+[](LiItemObject *, gpointer at) { Update(PartsOf(at)); }),
                            row, GConnectFlags(0));
    return row;
}
