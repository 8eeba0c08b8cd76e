/* The yardstick for the Login Items window's start-up: a bare GTK 3 window
 * with a GtkListBox of ROWS rows (100 unless given), each a name, a path
 * and a switch.
 *
 *     bare_listbox [ROWS] */
#include <gtk/gtk.h>
#include <stdlib.h>

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    int rows = argc > 1 ? atoi(argv[1]) : 100;
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 560);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    GtkWidget *scroller = gtk_scrolled_window_new(NULL, NULL);
    GtkWidget *list = gtk_list_box_new();
    for (int i = 0; i < rows; i++) {
        GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
        gchar *name = g_strdup_printf("Item %d", i);
        gchar *path = g_strdup_printf("/opt/items/item-%03d", i);
        gtk_box_pack_start(GTK_BOX(box), gtk_label_new(name), FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), gtk_label_new(path), TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(box), gtk_switch_new(), FALSE, FALSE, 0);
        g_free(name);
        g_free(path);
        gtk_container_add(GTK_CONTAINER(list), box);
    }
    gtk_container_add(GTK_CONTAINER(scroller), list);
    gtk_container_add(GTK_CONTAINER(window), scroller);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
