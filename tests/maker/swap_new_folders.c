/* Run as another user beside the maker: the moment a hidden folder appears
 * in FOLDER (inotify), renames it aside and puts a link to TARGET in its
 * place, again and again until killed. Says "ready" on stdout once it
 * watches.
 *
 *     swap_new_folders FOLDER TARGET
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

int main(int argc, char *argv[]) {
    if (argc != 3) {
        fprintf(stderr, "usage: swap_new_folders FOLDER TARGET\n");
        return 2;
    }
    int watch = inotify_init1(IN_CLOEXEC);
    int folder = open(argv[1], O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (watch < 0 || folder < 0 || inotify_add_watch(watch, argv[1], IN_CREATE | IN_MOVED_TO) < 0) {
        perror("swap_new_folders");
        return 1;
    }
    puts("ready");
    fflush(stdout);
    unsigned long swaps = 0;
    char events[sizeof(struct inotify_event) * 64 + NAME_MAX * 64] __attribute__((aligned(__alignof__(struct inotify_event))));
    for (;;) {
        ssize_t length = read(watch, events, sizeof events);
        if (length <= 0) return 1;
        for (char *at = events; at < events + length;) {
            const struct inotify_event *event = (const struct inotify_event *)at;
            at += sizeof *event + event->len;
            if (event->len == 0 || event->name[0] != '.' || strchr(event->name, '~') != NULL) continue;
            char aside[NAME_MAX + 32];
            snprintf(aside, sizeof aside, "%s~%lu", event->name, swaps++);
            if (renameat(folder, event->name, folder, aside) == 0) symlinkat(argv[2], folder, event->name);
        }
    }
}
