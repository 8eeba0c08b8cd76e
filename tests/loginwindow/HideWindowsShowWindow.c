/* A stand-in for a login item in the window-hiding tests. Each command read
 * from standard input answers with a window's id on a line of its own:
 *   o  opens one more top-level window, marked with this process's id and
 *      host as toolkits mark theirs;
 *   w  withdraws the last window opened, as a program hides its window;
 *   m  maps that window again.
 * End of input ends the program.
 * With --stay, as a login item started with nothing on its input: one window
 * opens at once, and the program runs until it is killed.
 * With --class NAME, windows carry NAME as their WM_CLASS name and class and
 * name no process, as some older X programs do.
 * With --pid PID, windows name PID as their process rather than this one.
 * With --flood, between commands the program rewrites a property of the root
 * window thousands of times a second, as a misbehaving desktop gadget might.
 *
 *     HideWindowsShowWindow [--stay] [--class NAME] [--pid PID] [--flood] [HOST]
 *         HOST: the machine the windows claim
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void SetText(Display *display, Window window, const char *text, Atom property) {
    XTextProperty value;
    char *list[] = {(char *)text};
    if (XStringListToTextProperty(list, 1, &value) == 0) return;
    XSetTextProperty(display, window, &value, property);
    XFree(value.value);
}

static unsigned long gPid;

static Window OpenWindow(Display *display, const char *host, const char *class) {
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 240, 120, 0, 0,
                                        WhitePixel(display, DefaultScreen(display)));
    SetText(display, window, "hide-windows test", XA_WM_NAME);
    /* Sets WM_CLIENT_MACHINE to this host. */
    XSetWMProperties(display, window, NULL, NULL, NULL, 0, NULL, NULL, NULL);
    if (host != NULL) SetText(display, window, host, XA_WM_CLIENT_MACHINE);
    if (class != NULL) {
        XClassHint hint = {(char *)class, (char *)class};
        XSetClassHint(display, window, &hint);
    } else {
        unsigned long pid = gPid != 0 ? gPid : (unsigned long)getpid();
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, (unsigned char *)&pid, 1);
    }
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

/* A burst of changes to one root-window property; each one is a
 * PropertyNotify for every client that listens on the root. */
static void Flood(Display *display) {
    static unsigned long count;
    Atom tick = XInternAtom(display, "HIDE_WINDOWS_TEST_TICK", False);
    for (int i = 0; i < 32; i++) {
        count++;
        XChangeProperty(display, DefaultRootWindow(display), tick, XA_CARDINAL, 32, PropModeReplace,
                        (unsigned char *)&count, 1);
    }
    /* Keeps this program in step with the server. */
    XSync(display, False);
}

int main(int argc, char **argv) {
    int stay = 0;
    int flood = 0;
    const char *class = NULL;
    int next = 1;
    for (; next < argc; next++) {
        if (strcmp(argv[next], "--stay") == 0) {
            stay = 1;
        } else if (strcmp(argv[next], "--flood") == 0) {
            flood = 1;
        } else if (strcmp(argv[next], "--class") == 0 && next + 1 < argc) {
            class = argv[++next];
        } else if (strcmp(argv[next], "--pid") == 0 && next + 1 < argc) {
            gPid = strtoul(argv[++next], NULL, 10);
        } else {
            break;
        }
    }
    const char *host = next < argc ? argv[next] : NULL;
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "HideWindowsShowWindow: cannot open the display\n");
        return 1;
    }
    if (stay) {
        OpenWindow(display, host, class);
        for (;;) {
            XEvent event;
            XNextEvent(display, &event);
        }
    }
    Window last = None;
    struct pollfd wait[2] = {{STDIN_FILENO, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
    for (;;) {
        /* Nothing is asked for, but the queue must not grow. */
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        /* A flood of thousands of changes a second still leaves the window
           manager, on a loaded machine, the moments it needs to map windows. */
        if (poll(wait, 2, flood ? 1 : -1) < 0) continue;
        if (wait[0].revents == 0) {
            if (flood) Flood(display);
            continue;
        }
        char command;
        if (read(STDIN_FILENO, &command, 1) != 1) break;
        if (command == 'o') {
            last = OpenWindow(display, host, class);
        } else if (command == 'w' && last != None) {
            XWithdrawWindow(display, last, DefaultScreen(display));
            XSync(display, False);
        } else if (command == 'm' && last != None) {
            XMapWindow(display, last);
            XSync(display, False);
        } else {
            continue;
        }
        printf("%lu\n", (unsigned long)last);
        fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
