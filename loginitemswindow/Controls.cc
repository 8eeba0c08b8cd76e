#include "Controls.h"

#include <libintl.h>

#define _(text) gettext(text)

void NameAccessibly(GtkWidget *widget, const std::string &name) {
    atk_object_set_name(gtk_widget_get_accessible(widget), name.c_str());
}

GtkWidget *DialogButton(const char *label, const char *tooltip, void (*clicked)()) {
    GtkWidget *button = gtk_button_new_with_mnemonic(label);
    gtk_widget_set_tooltip_text(button, tooltip);
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton *, gpointer run) {
        g_idle_add(+[](gpointer function) {
            reinterpret_cast<void (*)()>(function)();
            return G_SOURCE_REMOVE;
        }, run);
    }), reinterpret_cast<gpointer>(clicked));
    return button;
}

// A non-null folders does two things: it switches the chooser to picking folders and filters what
// is shown.
bool ChooseLocalPath(GtkWindow *parent, const char *title, GtkFileFilter *folders, std::string *path) {
    GtkFileChooserNative *chooser = gtk_file_chooser_native_new(
        title, parent, folders != nullptr ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
        _("_Add"), _("_Cancel"));
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
    if (folders != nullptr) gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), folders);
    bool chosen = false;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        gchar *file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        // *path is written only when there is a file name, so a cancelled choice leaves the
        // caller's value alone.
        if (file != nullptr) *path = file;
        chosen = file != nullptr;
        g_free(file);
    }
    g_object_unref(chooser);
    return chosen;
}
