/*
 * Shows a modal dialog of installed applications and gives back the desktop entry file of the
 * chosen one. ChooseApplication collects and sorts the applications into a vector, then makes one
 * list row for each, tagged with its name for the filter and its position in the vector for the
 * result. Typing in the search entry reruns Matches over the rows and moves the selection to the
 * first row still shown. Double click, Return and the Add button all end in the same accept
 * response, after which the selected row is looked up in the vector.
 */
#include "AppChooser.h"

#include "Controls.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <gio/gdesktopappinfo.h>
#include <libintl.h>

#define _(text) gettext(text)

namespace {

// One candidate row. The strings are copies, but icon is valid only until the list from
// g_app_info_get_all is freed at the end of ChooseApplication.
struct Application {
    std::string name;
    std::string file;
    GIcon *icon;  // not owned: the list of app infos holds it
};

// Whether the row's application name holds what the search entry says,
// case and accents aside.
gboolean Matches(GtkListBoxRow *row, gpointer search) {
    const char *typed = gtk_entry_get_text(GTK_ENTRY(search));
    // An empty search shows every row.
    if (typed == nullptr || typed[0] == '\0') return TRUE;
    const char *name = static_cast<const char *>(g_object_get_data(G_OBJECT(row), "name"));
    gchar *wanted = g_utf8_casefold(typed, -1), *have = g_utf8_casefold(name != nullptr ? name : "", -1);
    // Both sides are case-folded and then decomposed, so a letter typed as one character matches
    // the same letter stored as base and combining mark. g_utf8_normalize gives null for invalid
    // UTF-8, and such a row is hidden.
    gchar *wantedNormal = g_utf8_normalize(wanted, -1, G_NORMALIZE_ALL), *haveNormal = g_utf8_normalize(have, -1, G_NORMALIZE_ALL);
    bool found = wantedNormal != nullptr && haveNormal != nullptr && strstr(haveNormal, wantedNormal) != nullptr;
    g_free(wanted);
    g_free(have);
    g_free(wantedNormal);
    g_free(haveNormal);
    return found;
}

// Walks the rows in list order, filtered ones included, and stops at the first the filter left
// visible. The index past the last row gives null, which ends the loop and means that nothing
// matches.
GtkListBoxRow *FirstShown(GtkWidget *list) {
    for (int i = 0;; i++) {
        GtkListBoxRow *row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), i);
        // The filter hides a row through its child-visible flag; the ordinary visible flag stays
        // set, so it would not tell.
        if (row == nullptr || gtk_widget_get_child_visible(GTK_WIDGET(row))) return row;
    }
}

}  // namespace

GtkWidget *ApplicationIconNew(GIcon *icon) {
    // An icon the theme cannot find would draw as a broken image.
    GtkIconInfo *found = icon != nullptr ? gtk_icon_theme_lookup_by_gicon(gtk_icon_theme_get_default(), icon, 32,
                                                                          GtkIconLookupFlags(0))
                                         : nullptr;
    if (found == nullptr) return gtk_image_new_from_icon_name("application-x-executable", GTK_ICON_SIZE_DND);
    // The lookup only proves that the theme has the icon; the image is made from the GIcon itself.
    g_object_unref(found);
    return gtk_image_new_from_gicon(icon, GTK_ICON_SIZE_DND);
}

// Blocks in gtk_dialog_run until the dialog is answered. *entry is written only when the result is
// true.
bool ChooseApplication(GtkWindow *parent, const std::set<std::string> &listed, std::string *entry) {
    GList *all = g_app_info_get_all();
    std::vector<Application> applications;
    for (GList *node = all; node != nullptr; node = node->next) {
        GAppInfo *info = G_APP_INFO(node->data);
        // Only desktop app infos have an entry file to return.
        if (!G_IS_DESKTOP_APP_INFO(info) || !g_app_info_should_show(info)) continue;
        const char *file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info));
        // The comparison is by exact path: the same application listed under another path is still
        // offered.
        if (file == nullptr || listed.count(file) != 0) continue;
        applications.push_back({g_app_info_get_display_name(info), file, g_app_info_get_icon(info)});
    }
    // Sorted in the locale's order before the rows are made. The vector must not change after
    // this, because the rows keep positions in it.
    std::sort(applications.begin(), applications.end(),
              [](const Application &a, const Application &b) { return g_utf8_collate(a.name.c_str(), b.name.c_str()) < 0; });

    GtkWidget *dialog = gtk_dialog_new_with_buttons(_("Add an Application"), parent,
                                                    static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                                    _("_Cancel"), GTK_RESPONSE_CANCEL, _("_Add"), GTK_RESPONSE_ACCEPT,
                                                    nullptr);
    gtk_window_set_default_size(GTK_WINDOW(dialog), 420, 480);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    GtkWidget *search = gtk_search_entry_new();
    NameAccessibly(search, _("Search applications"));
    gtk_entry_set_placeholder_text(GTK_ENTRY(search), _("Search applications"));
    g_object_set(search, "margin", 6, nullptr);
    GtkWidget *scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_vexpand(scroller, TRUE);
    GtkWidget *list = gtk_list_box_new();
    NameAccessibly(list, _("Installed applications"));
    // With single-click activation a first click would already accept and close the dialog; this
    // way it only selects.
    gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(list), FALSE);
    for (const Application &application : applications) {
        GtkWidget *row = gtk_list_box_row_new();
        GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        GtkWidget *image = ApplicationIconNew(application.icon);
        gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
        GtkWidget *label = gtk_label_new(application.name.c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(row), box);
        NameAccessibly(row, application.name);
        // The row owns this copy for Matches and frees it when destroyed.
        g_object_set_data_full(G_OBJECT(row), "name", g_strdup(application.name.c_str()), g_free);
        // Stored one higher than the position, since position 0 would be a null pointer, the same
        // as no data. The third application has position 2, is stored as 3, and is read back as 3
        // - 1 = 2.
        g_object_set_data(G_OBJECT(row), "index", GSIZE_TO_POINTER(&application - applications.data() + 1));
        gtk_container_add(GTK_CONTAINER(list), row);
    }
    // A double click or Return on an application chooses it.
    g_signal_connect_swapped(list, "row-activated", G_CALLBACK(+[](GtkDialog *d) {
        gtk_dialog_response(d, GTK_RESPONSE_ACCEPT);
    }), dialog);
    gtk_list_box_set_filter_func(GTK_LIST_BOX(list), Matches, search, nullptr);
    gtk_list_box_set_placeholder(GTK_LIST_BOX(list), gtk_label_new(_("No application matches.")));
    g_signal_connect_swapped(search, "search-changed", G_CALLBACK(+[](GtkListBox *box) {
        // The filter has to run first, because FirstShown reads the visibility it sets.
        gtk_list_box_invalidate_filter(box);
        // What is chosen is always one the search shows: its first.
        GtkListBoxRow *first = FirstShown(GTK_WIDGET(box));
        if (first != nullptr) {
            gtk_list_box_select_row(box, first);
        } else {
            // With nothing shown, a selection left over from before would be a row the user cannot
            // see.
            gtk_list_box_unselect_all(box);
        }
    }), list);
    // Escape in the search closes the dialog, as it does elsewhere in it.
    g_signal_connect(search, "stop-search", G_CALLBACK(+[](GtkSearchEntry *, gpointer d) {
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
    }), dialog);
    // Return in the search chooses the first application it shows.
    g_signal_connect(search, "activate", G_CALLBACK(+[](GtkEntry *, gpointer d) {
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
    }), dialog);
    gtk_container_add(GTK_CONTAINER(scroller), list);
    GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_box_pack_start(GTK_BOX(content), search, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), scroller, TRUE, TRUE, 0);
    gtk_widget_show_all(dialog);
    // Typing narrows the list straight away, without a click in the search first.
    gtk_widget_grab_focus(search);

    bool chosen = false;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        GtkListBoxRow *row = gtk_list_box_get_selected_row(GTK_LIST_BOX(list));
        // Accepting with no row selected, or with one the filter has hidden, counts as no choice.
        if (row != nullptr && gtk_widget_get_child_visible(GTK_WIDGET(row))) {
            *entry = applications[GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(row), "index")) - 1].file;
            chosen = true;
        }
    }
    gtk_widget_destroy(dialog);
    // Freed last, as the icons in applications are borrowed from these infos.
    g_list_free_full(all, g_object_unref);
    return chosen;
}
