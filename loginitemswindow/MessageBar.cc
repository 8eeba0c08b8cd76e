#include "MessageBar.h"

#include "Controls.h"
#include "MessageDetail.h"

#include <libintl.h>

#include <deque>

#define _(text) gettext(text)

namespace {

constexpr int kUndoResponse = 1;

struct Bar {
    GtkWidget *bar;
    GtkWidget *notice;  // a notification-role box around the label, announced
    GtkWidget *label;
    GtkWidget *undoButton;
    void (*undo)();
    void (*closed)();
};

Bar gBar;

constexpr guint kPendingShownAfterMs = 150;  // as a row's spinner: no flash for a change that ends at once

struct Pending {
    unsigned handle;
    std::string doing, cancelName;
    GCancellable *cancellable;  // a reference
};

struct Strip {
    GtkWidget *strip = nullptr, *spinner = nullptr, *label = nullptr, *cancel = nullptr;
    std::deque<Pending> pending;
    unsigned next = 1;
    guint show = 0;  // the strip comes once the first change has taken a moment
};

Strip gStrip;

// Shows the first pending change, or hides the strip when none is.
void ShowFirstPending() {
    if (gStrip.pending.empty()) {
        if (gStrip.show != 0) g_source_remove(gStrip.show);
        gStrip.show = 0;
        gtk_spinner_stop(GTK_SPINNER(gStrip.spinner));
        gtk_widget_hide(gStrip.strip);
        return;
    }
    const Pending &first = gStrip.pending.front();
    gtk_label_set_text(GTK_LABEL(gStrip.label), first.doing.c_str());
    NameAccessibly(gStrip.cancel, first.cancelName.c_str());
    if (gtk_widget_get_visible(gStrip.strip) || gStrip.show != 0) return;
    gStrip.show = g_timeout_add(kPendingShownAfterMs, [](gpointer) {
        gStrip.show = 0;
        gtk_widget_show(gStrip.strip);
        gtk_spinner_start(GTK_SPINNER(gStrip.spinner));
        return G_SOURCE_REMOVE;
    }, nullptr);
}

// The bar's own close button comes without a name a screen reader can say.
void NameCloseButton(GtkWidget *widget) {
    if (GTK_IS_BUTTON(widget) && widget != gBar.undoButton) {
        NameAccessibly(widget, _("Close the message"));
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget *child, gpointer) { NameCloseButton(child); }, nullptr);
    }
}

}  // namespace

GtkWidget *MessageBarNew(void (*undo)(), void (*closed)()) {
    gBar.undo = undo;
    gBar.closed = closed;
    gBar.bar = gtk_info_bar_new();
    gtk_info_bar_set_show_close_button(GTK_INFO_BAR(gBar.bar), TRUE);
    gBar.label = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(gBar.label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(gBar.label), 0);
    gtk_label_set_selectable(GTK_LABEL(gBar.label), TRUE);
    gBar.notice = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(gBar.notice), gBar.label, TRUE, TRUE, 0);
    // A notification that becomes showing is what a screen reader speaks
    // unasked (Orca does); the bar itself is only found by its name.
    atk_object_set_role(gtk_widget_get_accessible(gBar.notice), ATK_ROLE_NOTIFICATION);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(gBar.bar))), gBar.notice);
    gBar.undoButton = gtk_info_bar_add_button(GTK_INFO_BAR(gBar.bar), _("_Undo"), kUndoResponse);
    NameAccessibly(gBar.undoButton, _("Undo"));
    NameAccessibly(gBar.bar, _("Message"));
    NameCloseButton(gBar.bar);
    g_signal_connect(gBar.bar, "response", G_CALLBACK(+[](GtkInfoBar *, gint response, gpointer) {
        if (response == kUndoResponse) {
            gBar.undo();
        } else {
            HideMessage();
            gBar.closed();
        }
    }), nullptr);
    gtk_widget_show_all(gBar.bar);
    gtk_widget_set_no_show_all(gBar.bar, TRUE);
    gtk_widget_hide(gBar.bar);
    return gBar.bar;
}

void Announce(GtkMessageType type, const std::string &text, bool undo) {
    // Hidden first, so that each message maps the notification afresh: a
    // screen reader speaks it again though the bar was showing already, and
    // the label is measured anew, so a longer message is not cut to the
    // height of the one before.
    gtk_widget_hide(gBar.notice);
    // The technical detail, often English, only in the tooltip, which is
    // also the label's accessible description.
    std::string message, detail;
    SplitDetail(text, &message, &detail);
    gtk_label_set_text(GTK_LABEL(gBar.label), message.c_str());
    gtk_widget_set_tooltip_text(gBar.label, detail.empty() ? nullptr : detail.c_str());
    atk_object_set_name(gtk_widget_get_accessible(gBar.notice), message.c_str());
    gtk_info_bar_set_message_type(GTK_INFO_BAR(gBar.bar), type);
    // The bar names itself after its type ("Error", "Warning"); a screen
    // reader finds it under one name whatever it says.
    NameAccessibly(gBar.bar, _("Message"));
    gtk_widget_set_visible(gBar.undoButton, undo);
    gtk_widget_show(gBar.bar);
    gtk_info_bar_set_revealed(GTK_INFO_BAR(gBar.bar), TRUE);
    gtk_widget_show(gBar.notice);
    gtk_widget_queue_resize(gBar.bar);
}

void HideMessage() { gtk_widget_hide(gBar.bar); }

GtkWidget *PendingStripNew() {
    gStrip.strip = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    g_object_set(gStrip.strip, "margin-start", 8, "margin-end", 8, "margin-top", 4, nullptr);
    gStrip.spinner = gtk_spinner_new();
    gStrip.label = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(gStrip.label), 0);
    gtk_label_set_ellipsize(GTK_LABEL(gStrip.label), PANGO_ELLIPSIZE_MIDDLE);
    gStrip.cancel = gtk_button_new_with_label(_("Cancel"));
    gtk_widget_set_tooltip_text(gStrip.cancel, _("Drop this change if it has not been written yet"));
    g_signal_connect(gStrip.cancel, "clicked", G_CALLBACK(+[](GtkButton *, gpointer) {
        if (!gStrip.pending.empty()) g_cancellable_cancel(gStrip.pending.front().cancellable);
    }), nullptr);
    gtk_box_pack_start(GTK_BOX(gStrip.strip), gStrip.spinner, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(gStrip.strip), gStrip.label, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(gStrip.strip), gStrip.cancel, FALSE, FALSE, 0);
    gtk_widget_show_all(gStrip.strip);
    gtk_widget_set_no_show_all(gStrip.strip, TRUE);
    gtk_widget_hide(gStrip.strip);
    return gStrip.strip;
}

unsigned BeginPending(const std::string &doing, const std::string &cancelName, GCancellable *cancellable) {
    unsigned handle = gStrip.next++;
    gStrip.pending.push_back({handle, doing, cancelName, G_CANCELLABLE(g_object_ref(cancellable))});
    ShowFirstPending();
    return handle;
}

void EndPending(unsigned handle) {
    for (auto at = gStrip.pending.begin(); at != gStrip.pending.end(); ++at) {
        if (at->handle != handle) continue;
        g_object_unref(at->cancellable);
        gStrip.pending.erase(at);
        break;
    }
    ShowFirstPending();
}
