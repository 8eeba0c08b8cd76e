/*
 * Lets the user pick one installed application in a modal dialog and gives back its desktop entry
 * file. The applications are gathered into a vector, sorted, and then added as rows in that same
 * order, so a row's index is also its index in the vector. GIO's list is kept until the dialog is
 * gone, because the icons are borrowed from it.
 */
#include "AppChooser.h"

#include "Controls.h"

#include <algorithm>
#include <vector>

#include <gio/gdesktopappinfo.h>
#include <libintl.h>

#define _(text) gettext(text)

namespace {

// One row's data. The strings are copies, but icon is valid only until the list of app infos is
// freed at the end of ChooseApplication.
struct Application {
    std::string name;
    std::string file;
    GIcon *icon;  // not owned: the list of app infos holds it
};

}  // namespace

bool ChooseApplication(GtkWindow *parent, std::string *entry) {
    GList *all = g_app_info_get_all();
    std::vector<Application> applications;
    for (GList *node = all; node != nullptr; node = node->next) {
        GAppInfo *info = G_APP_INFO(node->data);
        // The type check comes first because the file name can be asked only of a GDesktopAppInfo.
        if (!G_IS_DESKTOP_APP_INFO(info) || !g_app_info_should_show(info)) continue;
        const char *file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info));
        // An info that was not loaded from a file has no path to give back, and a std::string
        // cannot be built from null.
        if (file == nullptr) continue;
        applications.push_back({g_app_info_get_display_name(info), file, g_app_info_get_icon(info)});
    }
    // g_utf8_collate orders by the rules of the user's locale, not by byte value. The sort has to
    // be finished before the rows are made, since the indexes are relied on afterwards.
    std::sort(applications.begin(), applications.end(),
              [](const Application &a, const Application &b) { return g_utf8_collate(a.name.c_str(), b.name.c_str()) < 0; });

    GtkWidget *dialog = gtk_dialog_new_with_buttons(_("Add an Application"), parent,
                                                    static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                                    _("_Cancel"), GTK_RESPONSE_CANCEL, _("_Add"), GTK_RESPONSE_ACCEPT,
                                                    nullptr);
    gtk_window_set_default_size(GTK_WINDOW(dialog), 420, 480);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    GtkWidget *scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_vexpand(scroller, TRUE);
    GtkWidget *list = gtk_list_box_new();
    NameAccessibly(list, _("Installed applications"));
    // A single click then only selects, leaving the user free to look around before pressing Add.
    gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(list), FALSE);
    // One row per element, in order and with none left out: the selected row's index is used on
    // the vector below, so skipping or sorting rows here would return the wrong file.
    for (const Application &application : applications) {
        GtkWidget *row = gtk_list_box_row_new();
        GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        GtkWidget *image = application.icon != nullptr ? gtk_image_new_from_gicon(application.icon, GTK_ICON_SIZE_DND)
                                                       : gtk_image_new_from_icon_name("application-x-executable", GTK_ICON_SIZE_DND);
        gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
        GtkWidget *label = gtk_label_new(application.name.c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(row), box);
        NameAccessibly(row, application.name);
        gtk_container_add(GTK_CONTAINER(list), row);
    }
    // A double click or Return on an application chooses it.
    g_signal_connect_swapped(list, "row-activated", G_CALLBACK(+[](GtkDialog *d) {
        // Ends gtk_dialog_run with the same response as the Add button, so both ways share the
        // code that reads the selection.
        gtk_dialog_response(d, GTK_RESPONSE_ACCEPT);
    }), dialog);
    gtk_container_add(GTK_CONTAINER(scroller), list);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), scroller, TRUE, TRUE, 0);
    gtk_widget_show_all(dialog);

    bool chosen = false;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // Add can be pressed with no row selected; row is then null, entry stays untouched and the
        // result is false.
        GtkListBoxRow *row = gtk_list_box_get_selected_row(GTK_LIST_BOX(list));
        if (row != nullptr) {
            *entry = applications[gtk_list_box_row_get_index(row)].file;
            chosen = true;
        }
    }
    // The selection has to be read before this, as the rows are destroyed along with the dialog.
    gtk_widget_destroy(dialog);
    g_list_free_full(all, g_object_unref);
    return chosen;
}
