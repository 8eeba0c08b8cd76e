#include "WindowClient.h"

#include <X11/extensions/XRes.h>
#include <unistd.h>

bool ServerNamesClientProcesses(Display *display) {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // Asked first: the calls below print to standard error on a server
    // without the extension.
    if (!XResQueryExtension(display, &eventBase, &errorBase) || XResQueryVersion(display, &major, &minor) == 0) {
        return false;
    }
    if (major < 1 || (major == 1 && minor < 2)) return false;
    // A window of our own, never shown, to ask about our own connection.
    XSetWindowAttributes none = {};
    Window probe = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                 0, &none);
    bool ours = ClientProcessOf(display, probe) == getpid();
    XDestroyWindow(display, probe);
    return ours;
}

pid_t ClientProcessOf(Display *display, Window window) {
    XResClientIdSpec asked = {window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue *ids = nullptr;
    pid_t pid = 0;
    if (XResQueryClientIds(display, 1, &asked, &count, &ids) == Success) {
        for (long i = 0; i < count; i++) {
            pid_t found = XResGetClientPid(&ids[i]);
            if (found > 0) pid = found;
        }
    }
    if (ids != nullptr) XResClientIdsDestroy(count, ids);
    return pid;
}
