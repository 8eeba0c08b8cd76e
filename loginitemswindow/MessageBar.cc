#include "MessageBar.h"

#include "Controls.h"
#include "MessageDetail.h"

#include <libintl.h>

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
