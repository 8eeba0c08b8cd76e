/* Starts a command and prints the milliseconds until it maps its first
 * top-level window on the X display, then ends it.
 *
 *     mapwait RUNS COMMAND [ARGS...]
 *
 * Prints one line per run; the caller takes the median. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Milliseconds on the monotonic clock, so setting the wall clock during a run cannot distort a
   difference: 2 s and 500000000 ns give 2500. */
static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: mapwait RUNS COMMAND [ARGS...]\n");
        return 2;
    }
    int runs = atoi(argv[1]);
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "mapwait: cannot open the display\n");
        return 1;
    }
    Window root = DefaultRootWindow(display);
    /* Selected on the root, this reports the mapping of its direct children whichever client made
       them. It comes before the first fork, or a quick command's window could be missed. */
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True);
    for (int run = 0; run < runs; run++) {
        double start = Now();
        pid_t pid = fork();
        if (pid == 0) {
            execvp(argv[2], argv + 2);
            /* Leaves without running the exit handlers or flushing the stdio buffers inherited
               from the parent. */
            _exit(127);
        }
        double mapped = -1;
        while (mapped < 0) {
            while (XPending(display)) {
                XEvent e;
                XNextEvent(display, &e);
                /* Windows that bypass the window manager, such as menus and tooltips, do not
                   count. */
                if (e.type == MapNotify && !e.xmap.override_redirect) mapped = Now() - start;
            }
            if (mapped >= 0) break;
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                fprintf(stderr, "mapwait: the command ended before mapping a window\n");
                return 1;
            }
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(ConnectionNumber(display), &fds);
            /* Waits at most 20 ms, so an ended command or the 30 s limit is noticed even when the
               display sends nothing; an event ends the wait sooner. */
            struct timeval tv = {0, 20000};
            select(ConnectionNumber(display) + 1, &fds, NULL, NULL, &tv);
            if (Now() - start > 30000) {
                fprintf(stderr, "mapwait: no window within 30 s\n");
                kill(pid, SIGKILL);
                return 1;
            }
        }
        printf("%.2f\n", mapped);
        fflush(stdout);
        kill(pid, SIGTERM);
        waitpid(pid, NULL, 0);
        XSync(display, True);  /* drop the events of this run's teardown */
        /* Gives late events of the teardown time to arrive, so that the second sync discards them
           before the next run starts. */
        usleep(100000);
        XSync(display, True);
    }
    XCloseDisplay(display);
    return 0;
}
