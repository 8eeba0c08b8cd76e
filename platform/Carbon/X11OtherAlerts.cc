/*
 * Finds, through the X server, the windows that other processes of this program had mapped before
 * the caller's own, gives their outer rectangles, and reports when one of them moves. The frame
 * query and the watch share one scan of the root window's client list, which stops at the caller's
 * window. A watch selects structure events on the windows found, filters what GDK receives and
 * queues a single idle call. Ending it withdraws the filter, the queued call and the selection
 * before freeing the watch they point to.
 */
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
    // Success alone does not prove the property is there: Xlib also returns it for an absent
    // property or one of another type, so the type and format are checked as well.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 65536, False, type, &actualType,
                           &format, &count, &after, &data) == Success &&
        actualType == type && format == 32 && data != nullptr) {
        // Xlib hands over format 32 data as an array of C longs, even where a long has 64 bits.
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
    // A window without _NET_WM_PID counts as another process's.
    return pid.empty() || pid[0] != static_cast<unsigned long>(getpid());
}

// window's frame: the window itself with the frame the window manager put
// around it.
bool Frame(Display *display, Window root, Window window, GdkRectangle *frame) {
    int x = 0, y = 0;
    Window child = None;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    // The attributes give a position relative to the parent, which may be the window manager's
    // frame, so the window's origin is translated to root coordinates instead.
    if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) return false;
    GdkRectangle r{x, y, attributes.width, attributes.height};
    std::vector<unsigned long> extents = LongsProperty(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    // The extents come as left, right, top, bottom. With 2, 2, 30, 2, a 300x200 window at (100,
    // 100) gets the frame (98, 70), 304x232.
    if (extents.size() == 4) {
        r.x -= static_cast<int>(extents[0]);
        r.y -= static_cast<int>(extents[2]);
        r.width += static_cast<int>(extents[0] + extents[1]);
        r.height += static_cast<int>(extents[2] + extents[3]);
    }
    *frame = r;
    return true;
}

// The managed windows of other processes of this program mapped before
// self, in the order they were mapped. Called inside an error trap: the
// windows may go away while they are read.
std::vector<Window> OtherAlertsBefore(Display *display, Window self) {
    std::vector<Window> alerts;
    for (unsigned long client : LongsProperty(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW)) {
        // When self is None or not yet listed this never stops the loop, and every match on the
        // list counts.
        if (client == self) break;
        if (SameProgramOtherProcess(display, client)) alerts.push_back(client);
    }
    return alerts;
}

// None also before the widget is realized, when it has no GdkWindow yet.
Window OwnWindow(GtkWindow *window) {
    GdkWindow *own = gtk_widget_get_window(GTK_WIDGET(window));
    return own != nullptr && GDK_IS_X11_WINDOW(own) ? GDK_WINDOW_XID(own) : None;
}

}  // namespace

std::vector<GdkRectangle> CarbonX11OtherAlertFrames(GtkWindow *window) {
    std::vector<GdkRectangle> frames;
    GdkDisplay *gdkDisplay = gtk_widget_get_display(GTK_WIDGET(window));
    if (!GDK_IS_X11_DISPLAY(gdkDisplay)) return frames;
    Display *display = GDK_DISPLAY_XDISPLAY(gdkDisplay);
    // A listed window can vanish at any moment; untrapped, the resulting X error would end the
    // program. Frame then fails and the window is skipped.
    gdk_x11_display_error_trap_push(gdkDisplay);
    for (Window client : OtherAlertsBefore(display, OwnWindow(window))) {
        GdkRectangle frame;
        if (Frame(display, DefaultRootWindow(display), client, &frame)) frames.push_back(frame);
    }
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
    return frames;
}

struct CarbonX11AlertWatch {
    GdkDisplay *display;  // borrowed: the alert's, which outlives it
    std::vector<Window> alerts;
    void (*moved)(gpointer);
    gpointer data;
    // Source id of the queued CallMoved, 0 when none is queued.
    guint idle = 0;
};

namespace {

gboolean CallMoved(gpointer data) {
    auto *watch = static_cast<CarbonX11AlertWatch *>(data);
    // Cleared first, so that a move seen during the callback queues another call. The watch is not
    // touched after moved returns, so moved may end it.
    watch->idle = 0;
    watch->moved(watch->data);
    return G_SOURCE_REMOVE;
}

// A window manager tells a client of each move of its frame with a
// ConfigureNotify sent to the client's window, which every client that
// selected StructureNotifyMask on it receives too.
GdkFilterReturn SeeMoves(GdkXEvent *native, GdkEvent *, gpointer data) {
    auto *watch = static_cast<CarbonX11AlertWatch *>(data);
    auto *event = static_cast<XEvent *>(native);
    // While a call is queued further moves add nothing: five events before the idle runs give one
    // call.
    if (event->type != ConfigureNotify || watch->idle != 0) return GDK_FILTER_CONTINUE;
    for (Window alert : watch->alerts) {
        if (event->xconfigure.window == alert) {
            watch->idle = g_idle_add(CallMoved, watch);
            break;
        }
    }
    return GDK_FILTER_CONTINUE;
}

}  // namespace

CarbonX11AlertWatch *CarbonX11WatchOtherAlerts(GtkWindow *window, void (*moved)(gpointer), gpointer data) {
    GdkDisplay *gdkDisplay = gtk_widget_get_display(GTK_WIDGET(window));
    Window self = GDK_IS_X11_DISPLAY(gdkDisplay) ? OwnWindow(window) : None;
    if (self == None) return nullptr;
    Display *display = GDK_DISPLAY_XDISPLAY(gdkDisplay);
    auto *watch = new CarbonX11AlertWatch{gdkDisplay, {}, moved, data};
    gdk_x11_display_error_trap_push(gdkDisplay);
    watch->alerts = OtherAlertsBefore(display, self);
    for (Window alert : watch->alerts) XSelectInput(display, alert, StructureNotifyMask);
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
    // A null window filters all of GDK's events; the watched windows belong to other processes.
    gdk_window_add_filter(nullptr, SeeMoves, watch);
    return watch;
}

void CarbonX11EndAlertWatch(CarbonX11AlertWatch *watch) {
    if (watch == nullptr) return;
    gdk_window_remove_filter(nullptr, SeeMoves, watch);
    // A call left queued would run on the freed watch.
    if (watch->idle != 0) g_source_remove(watch->idle);
    Display *display = GDK_DISPLAY_XDISPLAY(watch->display);
    gdk_x11_display_error_trap_push(watch->display);
    for (Window alert : watch->alerts) XSelectInput(display, alert, NoEventMask);
    gdk_x11_display_error_trap_pop_ignored(watch->display);
    delete watch;
}
