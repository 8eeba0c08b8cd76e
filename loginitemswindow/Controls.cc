#include "Controls.h"

void NameAccessibly(GtkWidget *widget, const std::string &name) {
    atk_object_set_name(gtk_widget_get_accessible(widget), name.c_str());
}

GtkWidget *DialogButton(const char *label, const char *accessible, void (*clicked)()) {
    GtkWidget *button = gtk_button_new_with_mnemonic(label);
    NameAccessibly(button, accessible);
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton *, gpointer run) {
        g_idle_add(+[](gpointer function) {
            reinterpret_cast<void (*)()>(function)();
            return G_SOURCE_REMOVE;
        }, run);
    }), reinterpret_cast<gpointer>(clicked));
    return button;
}
