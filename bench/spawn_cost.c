/* What one start costs, three ways, for the floor under the login window's
 * start figure: GLib's launch with a child-setup function (fork), GLib's
 * launch without one (its posix_spawn path), and a bare posix_spawn. Each
 * starts /bin/true N times and prints the median milliseconds a start keeps
 * the caller.
 *
 *     spawn_cost [N]        (default 48)
 */
#include <gio/gdesktopappinfo.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void OwnSession(gpointer unused) {
    (void)unused;
    setsid();
}

static int Compare(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

static double Median(double *times, int n) {
    qsort(times, (size_t)n, sizeof *times, Compare);
    return times[n / 2];
}

int main(int argc, char **argv) {
    int n = argc > 1 ? atoi(argv[1]) : 48;
    if (n < 1) n = 48;
    double *times = calloc((size_t)n, sizeof *times);
    GKeyFile *file = g_key_file_new();
    g_key_file_load_from_data(file, "[Desktop Entry]\nType=Application\nExec=/bin/true\n", (gsize)-1, 0, NULL);
    GDesktopAppInfo *entry = g_desktop_app_info_new_from_keyfile(file);
    GAppLaunchContext *context = g_app_launch_context_new();
    const char *names[] = {"GLib launch with a child-setup function (fork)",
                           "GLib launch without one (posix_spawn)", "bare posix_spawn"};
    for (int way = 0; way < 3; way++) {
        for (int i = 0; i < n; i++) {
            double start = Now();
            if (way < 2) {
                GSpawnFlags flags = G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                    (way == 1 ? G_SPAWN_LEAVE_DESCRIPTORS_OPEN : 0);
                g_desktop_app_info_launch_uris_as_manager_with_fds(entry, NULL, context, flags,
                                                                   way == 0 ? OwnSession : NULL, NULL, NULL,
                                                                   NULL, -1, -1, -1, NULL);
            } else {
                pid_t pid;
                char *words[] = {"/bin/true", NULL};
                posix_spawn(&pid, words[0], NULL, NULL, words, environ);
            }
            times[i] = Now() - start;
        }
        printf("%-50s %6.2f ms (median of %d)\n", names[way], Median(times, n), n);
    }
    g_object_unref(context);
    g_object_unref(entry);
    g_key_file_free(file);
    free(times);
    return 0;
}
