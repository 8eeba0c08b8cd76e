#include "CommandDialog.h"

#include "Controls.h"

#include <libintl.h>

#define _(text) gettext(text)

namespace {

struct Fields {
    GtkWidget *name, *command, *comment, *delay, *accept;
};

bool Blank(GtkWidget *entry) {
    gchar *text = g_strstrip(g_strdup(gtk_entry_get_text(GTK_ENTRY(entry))));
    bool blank = text[0] == '\0';
    g_free(text);
    return blank;
}

void Check(GtkEditable *, gpointer data) {
    auto *fields = static_cast<Fields *>(data);
    gtk_widget_set_sensitive(fields->accept, !Blank(fields->name) && !Blank(fields->command));
}

// A labelled field in grid's next row; the label's mnemonic moves to it
// and names it for a screen reader.
void AddField(GtkWidget *grid, int row, const char *label, GtkWidget *field) {
    GtkWidget *caption = gtk_label_new_with_mnemonic(label);
    gtk_label_set_xalign(GTK_LABEL(caption), 1);
    gtk_label_set_mnemonic_widget(GTK_LABEL(caption), field);
    NameAccessibly(field, gtk_label_get_text(GTK_LABEL(caption)));
    gtk_widget_set_hexpand(field, TRUE);
    gtk_grid_attach(GTK_GRID(grid), caption, 0, row, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), field, 1, row, 1, 1);
}

GtkWidget *Entry(const std::string &text) {
    GtkWidget *entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    return entry;
}

std::string Stripped(GtkWidget *entry) {
    gchar *text = g_strstrip(g_strdup(gtk_entry_get_text(GTK_ENTRY(entry))));
    std::string result = text;
    g_free(text);
    return result;
}

}  // namespace

bool AskForCommand(GtkWindow *parent, bool editing, CustomCommand *command) {
    GtkWidget *dialog = gtk_dialog_new_with_buttons(
        editing ? _("Edit a Command") : _("Add a Command"), parent,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), _("_Cancel"),
        GTK_RESPONSE_CANCEL, editing ? _("_Save") : _("_Add"), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    Fields fields{};
    fields.accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    fields.name = Entry(command->name);
    fields.command = Entry(command->command);
    gtk_entry_set_placeholder_text(GTK_ENTRY(fields.command), _("for example: syncthing serve --no-browser"));
    fields.comment = Entry(command->comment);
    fields.delay = gtk_spin_button_new_with_range(0, kLongestCommandDelay, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(fields.delay), command->delay);
    gtk_widget_set_tooltip_text(fields.delay, _("Seconds to wait after login before starting it; 0 starts it at once"));
    GtkWidget *grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
    g_object_set(grid, "margin", 12, nullptr);
    AddField(grid, 0, _("_Name"), fields.name);
    AddField(grid, 1, _("Co_mmand"), fields.command);
    AddField(grid, 2, _("Comm_ent (optional)"), fields.comment);
    AddField(grid, 3, _("_Delay in seconds"), fields.delay);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), grid, TRUE, TRUE, 0);
    for (GtkWidget *entry : {fields.name, fields.command}) g_signal_connect(entry, "changed", G_CALLBACK(Check), &fields);
    Check(nullptr, &fields);
    gtk_widget_show_all(dialog);

    bool accepted = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
    if (accepted) {
        gtk_spin_button_update(GTK_SPIN_BUTTON(fields.delay));
        command->name = Stripped(fields.name);
        command->command = Stripped(fields.command);
        command->comment = Stripped(fields.comment);
        command->delay = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(fields.delay));
    }
    gtk_widget_destroy(dialog);
    return accepted;
}
