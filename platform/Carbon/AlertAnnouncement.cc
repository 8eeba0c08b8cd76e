#include "AlertAnnouncement.h"

namespace {

struct Announcement {
    GtkMessageDialog *dialog;  // borrowed: the announcement goes with it
    std::string message;
    std::string explanation;
    guint timeout = 0;
    bool announced = false;
};

// A reader brought to an alert it takes as new says the alert's labels that
// describe nothing, then the focused button with its description: the
// explanation was heard twice. The labels say what they describe, so only
// the button's description is read.
void MarkTextsAsDescribing(GtkWidget *area, AtkObject *button) {
    GList *children = gtk_container_get_children(GTK_CONTAINER(area));
    for (GList *l = children; l != nullptr; l = l->next) {
        if (GTK_IS_LABEL(l->data)) {
            atk_object_add_relationship(gtk_widget_get_accessible(GTK_WIDGET(l->data)),
                                        ATK_RELATION_DESCRIPTION_FOR, button);
        }
    }
    g_list_free(children);
}

gboolean Announce(gpointer data) {
    auto *a = static_cast<Announcement *>(data);
    a->timeout = 0;
    a->announced = true;
    GtkWidget *ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(a->dialog), GTK_RESPONSE_OK);
    if (ok != nullptr) {
        std::string both = a->explanation.empty() ? a->message : a->message + "\n" + a->explanation;
        AtkObject *button = gtk_widget_get_accessible(ok);
        atk_object_set_description(button, both.c_str());
        MarkTextsAsDescribing(gtk_message_dialog_get_message_area(a->dialog), button);
    }
    // A notification coming into view is what screen readers speak
    // without the focus; the texts have been in view all along, so the
    // message area says so itself, now that a reader can find the window.
    // Readers pass over text in a scrolled pane as a notification's or an
    // alert's text, so the explanation is told as their description too.
    AtkObject *area = gtk_widget_get_accessible(gtk_message_dialog_get_message_area(a->dialog));
    atk_object_set_name(area, a->message.c_str());
    atk_object_set_description(area, a->explanation.c_str());
    atk_object_set_role(area, ATK_ROLE_NOTIFICATION);
    atk_object_notify_state_change(area, ATK_STATE_SHOWING, TRUE);
    return G_SOURCE_REMOVE;
}

gboolean AnnounceOnceDrawn(GtkWidget *, GdkEvent *, gpointer data) {
    auto *a = static_cast<Announcement *>(data);
    if (!a->announced && a->timeout == 0) a->timeout = g_timeout_add(kAlertAnnouncementDelayMs, Announce, a);
    return FALSE;
}

void Forget(GtkWidget *, gpointer data) {
    auto *a = static_cast<Announcement *>(data);
    if (a->timeout != 0) g_source_remove(a->timeout);
    a->timeout = 0;
}

}  // namespace

void CarbonNameAlertForScreenReaders(GtkMessageDialog *dialog, const std::string &message,
                                     const std::string &explanation) {
    // A message dialog names itself by its kind ("Warning"), which says
    // nothing of this alert. The explanation is the button's description
    // alone: a reader brought to the alert says the window's description
    // and then the focused button's, so the texts were heard twice when
    // the window had one too.
    AtkObject *window = gtk_widget_get_accessible(GTK_WIDGET(dialog));
    atk_object_set_name(window, message.c_str());
    auto *a = new Announcement{dialog, message, explanation};
    g_signal_connect(dialog, "map-event", G_CALLBACK(AnnounceOnceDrawn), a);
    g_signal_connect_data(dialog, "destroy", G_CALLBACK(Forget), a,
                          [](gpointer data, GClosure *) { delete static_cast<Announcement *>(data); },
                          GConnectFlags(0));
}
