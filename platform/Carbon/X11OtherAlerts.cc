#include "X11OtherAlerts.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <cstring>

namespace {

// A CARDINAL or WINDOW list property of window, as longs; empty when absent.
std::vector<unsigned long> LongsProperty(Display *display, Window window, const char *name, Atom type) {
    std::vector<unsigned long> values;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 65536, False, type, &actualType,
                           &format, &count, &after, &data) == Success &&
        actualType == type && format == 32 && data != nullptr) {
        auto *longs = reinterpret_cast<unsigned long *>(data);
        values.assign(longs, longs + count);
    }
    if (data != nullptr) XFree(data);
    return values;
}

bool SameProgramOtherProcess(Display *display, Window window) {
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) == 0) return false;
    const char *name = g_get_prgname();
    bool same = hint.res_name != nullptr && hint.res_class != nullptr && name != nullptr &&
                std::strcmp(hint.res_name, name) == 0 && std::strcmp(hint.res_class, gdk_get_program_class()) == 0;
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
    if (!same) return false;
    std::vector<unsigned long> pid = LongsProperty(display, window, "_NET_WM_PID", XA_CARDINAL);
    return pid.empty() || pid[0] != static_cast<unsigned long>(getpid());
}

// window's frame: the window itself with the frame the window manager put
// around it.
bool Frame(Display *display, Window root, Window window, GdkRectangle *frame) {
    int x = 0, y = 0;
    Window child = None;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) return false;
    GdkRectangle r{x, y, attributes.width, attributes.height};
    std::vector<unsigned long> extents = LongsProperty(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (extents.size() == 4) {
        r.x -= static_cast<int>(extents[0]);
        r.y -= static_cast<int>(extents[2]);
        r.width += static_cast<int>(extents[0] + extents[1]);
        r.height += static_cast<int>(extents[2] + extents[3]);
    }
    *frame = r;
    return true;
}

}  // namespace

std::vector<GdkRectangle> CarbonX11OtherAlertFrames(GtkWindow *window) {
    std::vector<GdkRectangle> frames;
    GdkDisplay *gdkDisplay = gtk_widget_get_display(GTK_WIDGET(window));
    if (!GDK_IS_X11_DISPLAY(gdkDisplay)) return frames;
    Display *display = GDK_DISPLAY_XDISPLAY(gdkDisplay);
    Window root = DefaultRootWindow(display);
    GdkWindow *own = gtk_widget_get_window(GTK_WIDGET(window));
    Window self = own != nullptr && GDK_IS_X11_WINDOW(own) ? GDK_WINDOW_XID(own) : None;
    // The windows may go away while they are read.
    gdk_x11_display_error_trap_push(gdkDisplay);
    for (unsigned long client : LongsProperty(display, root, "_NET_CLIENT_LIST", XA_WINDOW)) {
        if (client == self) break;
        GdkRectangle frame;
        if (SameProgramOtherProcess(display, client) && Frame(display, root, client, &frame)) {
            frames.push_back(frame);
        }
    }
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
    return frames;
}
