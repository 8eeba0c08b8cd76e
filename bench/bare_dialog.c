/* The yardstick for the alert's start-up: a bare GTK 3 warning dialog with
 * a main and a secondary text and one OK button.
 *
 *     bare_dialog [--icon] [MAIN SECONDARY]
 *
 * With no arguments it shows its own short texts and no icon, the figure
 * the alert is held to. --icon and the texts give it what the alert shows
 * (the caution icon from the icon theme, in the dialog and for the window)
 * to tell what the alert's content costs from what the program costs. */
#include <gtk/gtk.h>
#include <string.h>

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    gboolean icon = argc > 1 && strcmp(argv[1], "--icon") == 0;
    int first = icon ? 2 : 1;
    const char *main_text = argc - first == 2 ? argv[first] : "This notice appears once.";
    const char *secondary = argc - first == 2 ? argv[first + 1] : "It has removed itself from your login items.";
    GtkWidget *dialog = gtk_message_dialog_new(NULL, 0, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s", main_text);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", secondary);
    if (icon) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GtkWidget *image = gtk_image_new_from_icon_name("dialog-warning", GTK_ICON_SIZE_DIALOG);
        gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), image);
        gtk_widget_show(image);
        G_GNUC_END_IGNORE_DEPRECATIONS
        gtk_window_set_icon_name(GTK_WINDOW(dialog), "dialog-warning");
    }
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return 0;
}
