/* A GTK module that measures how long the main loop of the program it is
 * loaded into goes without running: a timeout every millisecond notes the
 * longest gap between two of its runs. Loaded by an absolute path:
 *
 *     GTK_MODULES=/path/to/libstall_probe.so STALL_PROBE_OUT=FILE program
 *
 * The first measurement starts when the program's first toplevel window
 * maps, so that it holds what the program does once it is up (a long list
 * filled after the map, say) and not its start. SIGUSR1 starts a new
 * measurement (the longest gap forgotten); SIGUSR2 appends the longest gap
 * since then, in milliseconds, as a line to FILE. */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <stdio.h>

static gint64 gLast;
static gint64 gLongest;

static gboolean Tick(gpointer data) {
    (void)data;
    gint64 now = g_get_monotonic_time();
    if (now - gLast > gLongest) gLongest = now - gLast;
    gLast = now;
    return G_SOURCE_CONTINUE;
}

static gboolean Restart(gpointer data) {
    (void)data;
    gLast = g_get_monotonic_time();
    gLongest = 0;
    return G_SOURCE_CONTINUE;
}

static gboolean Report(gpointer data) {
    (void)data;
    Tick(NULL);
    const char *path = g_getenv("STALL_PROBE_OUT");
    FILE *out = path != NULL ? fopen(path, "a") : NULL;
    if (out != NULL) {
        fprintf(out, "%.1f\n", gLongest / 1000.0);
        fclose(out);
    }
    return G_SOURCE_CONTINUE;
}

static gboolean OnMapped(GSignalInvocationHint *hint, guint count, const GValue *values, gpointer data) {
    (void)hint;
    (void)count;
    (void)data;
    GObject *widget = g_value_get_object(&values[0]);
    if (!GTK_IS_WINDOW(widget) || gtk_window_get_window_type(GTK_WINDOW(widget)) != GTK_WINDOW_TOPLEVEL) return TRUE;
    Restart(NULL);
    return FALSE; /* once */
}

G_MODULE_EXPORT void gtk_module_init(gint *argc, gchar ***argv);

G_MODULE_EXPORT void gtk_module_init(gint *argc, gchar ***argv) {
    (void)argc;
    (void)argv;
    Restart(NULL);
    /* The signal exists once the class does, and no widget is made yet. */
    g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
    g_signal_add_emission_hook(g_signal_lookup("map-event", GTK_TYPE_WIDGET), 0, OnMapped, NULL, NULL);
    g_timeout_add(1, Tick, NULL);
    g_unix_signal_add(SIGUSR1, Restart, NULL);
    g_unix_signal_add(SIGUSR2, Report, NULL);
}
