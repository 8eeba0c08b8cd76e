/* A stand-in for a login item in the window-hiding tests. Each 'o' read
 * from standard input opens one more top-level window, marked with this
 * process's id and host as toolkits mark theirs, and answers with the
 * window's id on a line of its own. End of input ends the program.
 * With --stay, as a login item started with nothing on its input: one window
 * opens at once, and the program runs until it is killed.
 *
 *     HideWindowsShowWindow [--stay] [HOST]    HOST: the machine the windows claim
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static void SetText(Display *display, Window window, const char *text, Atom property) {
    XTextProperty value;
    char *list[] = {(char *)text};
    if (XStringListToTextProperty(list, 1, &value) == 0) return;
    XSetTextProperty(display, window, &value, property);
    XFree(value.value);
}

static Window OpenWindow(Display *display, const char *host) {
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 240, 120, 0, 0,
                                        WhitePixel(display, DefaultScreen(display)));
    SetText(display, window, "hide-windows test", XA_WM_NAME);
    /* Sets WM_CLIENT_MACHINE to this host. */
    XSetWMProperties(display, window, NULL, NULL, NULL, 0, NULL, NULL, NULL);
    if (host != NULL) SetText(display, window, host, XA_WM_CLIENT_MACHINE);
    unsigned long pid = (unsigned long)getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, (unsigned char *)&pid, 1);
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

int main(int argc, char **argv) {
    int stay = argc > 1 && strcmp(argv[1], "--stay") == 0;
    const char *host = argc > 1 + stay ? argv[1 + stay] : NULL;
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "HideWindowsShowWindow: cannot open the display\n");
        return 1;
    }
    if (stay) {
        OpenWindow(display, host);
        for (;;) {
            XEvent event;
            XNextEvent(display, &event);
        }
    }
    struct pollfd wait[2] = {{STDIN_FILENO, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
    for (;;) {
        /* Nothing is asked for, but the queue must not grow. */
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        if (poll(wait, 2, -1) < 0 || wait[0].revents == 0) continue;
        char command;
        if (read(STDIN_FILENO, &command, 1) != 1) break;
        if (command == 'o') {
            printf("%lu\n", (unsigned long)OpenWindow(display, host));
            fflush(stdout);
        }
    }
    XCloseDisplay(display);
    return 0;
}
