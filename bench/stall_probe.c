/* A GTK module that measures how long the main loop of the program it is
 * loaded into goes without running: a timeout every millisecond notes the
 * longest gap between two of its runs. Loaded by an absolute path:
 *
 *     GTK_MODULES=/path/to/libstall_probe.so STALL_PROBE_OUT=FILE program
 *
 * SIGUSR1 starts a new measurement (the longest gap forgotten); SIGUSR2
 * appends the longest gap since then, in milliseconds, as a line to FILE. */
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

G_MODULE_EXPORT void gtk_module_init(gint *argc, gchar ***argv);

G_MODULE_EXPORT void gtk_module_init(gint *argc, gchar ***argv) {
    (void)argc;
    (void)argv;
    Restart(NULL);
    g_timeout_add(1, Tick, NULL);
    g_unix_signal_add(SIGUSR1, Restart, NULL);
    g_unix_signal_add(SIGUSR2, Report, NULL);
}
