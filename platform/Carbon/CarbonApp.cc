#include "CarbonApp.h"

#include "WaylandAttention.h"
#include "X11Attention.h"

#include <gdk/gdkx.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace {

// No status may be a multiple of 256: programs exit with it.
constexpr OSStatus kAllStatuses[] = {
    paramErr, memFullErr, kIBCarbonRuntimeCantFindNibFile, kIBCarbonRuntimeObjectNotOfRequestedType,
    kIBCarbonRuntimeCantFindObject, kIBCarbonRuntimeCantReadNibFile, kCarbonNoMainBundleErr,
    kCarbonNoDisplayErr};
constexpr bool NoneTruncatesToZero() {
    for (OSStatus s : kAllStatuses) {
        if ((s & 0xFF) == 0) return false;
    }
    return true;
}
static_assert(NoneTruncatesToZero(), "an OSStatus would become exit status 0");

enum class StartState { kNotTried, kStarted, kFailed };
StartState gStartState = StartState::kNotTried;
std::string gApplicationId;  // the bundle's identifier, "" when not a valid id
GApplication *gApplication = nullptr;  // made as it registers
GMenuModel *gMenuBar = nullptr;

// The menu bar on the session bus, for desktops that show it in a panel.
// Registering costs round trips to the bus; they come once the alert has
// drawn its first frame, not before it shows. A desktop shows the menu bar
// of the active window, and the alert does not activate itself.
struct Published {
    bool tried = false;    // registered, or failed to
    guint menuBar = 0;     // the export's id, 0 while not exported
    std::string path;      // where the menu bar is exported
    GtkWindow *window = nullptr;  // borrowed: the alert keeps it
    guint idle = 0;
};
Published gPublished;

std::string InfoString(CFBundleRef bundle, const char *key) {
    if (bundle == nullptr) return "";
    CFStringRef name = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(bundle, name);
    CFRelease(name);
    if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID()) return "";
    return CarbonText(static_cast<CFStringRef>(value));
}

// Names the program for the window system before GTK starts: they go into
// every window's class, and the application id onto the session bus.
void NameProgram(CFBundleRef bundle) {
    std::string executable = InfoString(bundle, "CFBundleExecutable");
    if (executable.empty()) {
        char path[PATH_MAX];
        if (::realpath("/proc/self/exe", path) != nullptr) {
            gchar *base = g_path_get_basename(path);
            executable = base;
            g_free(base);
        }
    }
    if (!executable.empty() && g_get_prgname() == nullptr) g_set_prgname(executable.c_str());
    std::string name = InfoString(bundle, "CFBundleName");
    if (!name.empty()) g_set_application_name(name.c_str());
}

}  // namespace

std::string CarbonText(CFStringRef string) {
    if (string == nullptr) return "";
    if (const char *direct = CFStringGetCStringPtr(string, kCFStringEncodingUTF8)) return direct;
    CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    std::vector<char> buffer(static_cast<size_t>(size));
    if (!CFStringGetCString(string, buffer.data(), size, kCFStringEncodingUTF8)) return "";
    return buffer.data();
}

OSStatus CarbonStart() {
    if (gStartState == StartState::kStarted) return noErr;
    if (gStartState == StartState::kFailed) return kCarbonNoDisplayErr;
    CFBundleRef bundle = CFBundleGetMainBundle();
    NameProgram(bundle);
    if (!gtk_init_check(nullptr, nullptr)) {
        gStartState = StartState::kFailed;
        return kCarbonNoDisplayErr;
    }
    gtk_settings_get_default();
    std::string id = InfoString(bundle, "CFBundleIdentifier");
    if (g_application_id_is_valid(id.c_str())) gApplicationId = id;
    gStartState = StartState::kStarted;
    return noErr;
}

namespace {

// Exports the menu bar once the application is registered, in place of the
// one exported before.
void ExportMenuBar() {
    if (gPublished.path.empty()) return;
    GDBusConnection *bus = g_application_get_dbus_connection(gApplication);
    if (bus == nullptr) return;
    if (gPublished.menuBar != 0) g_dbus_connection_unexport_menu_model(bus, gPublished.menuBar);
    gPublished.menuBar = 0;
    if (gMenuBar != nullptr) {
        gPublished.menuBar = g_dbus_connection_export_menu_model(bus, gPublished.path.c_str(), gMenuBar, nullptr);
    }
}

void Register() {
    if (gPublished.tried || gStartState != StartState::kStarted || gApplicationId.empty()) return;
    gPublished.tried = true;
    gApplication = g_application_new(gApplicationId.c_str(), G_APPLICATION_NON_UNIQUE);
    // Without a session bus the application still works; only desktops that
    // read the menu bar from the bus lose it.
    if (!g_application_register(gApplication, nullptr, nullptr)) return;
    const char *object = g_application_get_dbus_object_path(gApplication);
    if (object == nullptr) return;
    gPublished.path = std::string(object) + "/menus/menubar";
    ExportMenuBar();
}

// The properties X11 desktops read a window's menu bar from.
void NameMenuBar(GtkWindow *window) {
    if (gPublished.menuBar == 0 || window == nullptr) return;
    GdkWindow *gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdkWindow == nullptr || !GDK_IS_X11_WINDOW(gdkWindow)) return;
    GDBusConnection *bus = g_application_get_dbus_connection(gApplication);
    gdk_x11_window_set_utf8_property(gdkWindow, "_GTK_APPLICATION_ID", gApplicationId.c_str());
    gdk_x11_window_set_utf8_property(gdkWindow, "_GTK_UNIQUE_BUS_NAME", g_dbus_connection_get_unique_name(bus));
    gdk_x11_window_set_utf8_property(gdkWindow, "_GTK_APPLICATION_OBJECT_PATH",
                                     g_application_get_dbus_object_path(gApplication));
    gdk_x11_window_set_utf8_property(gdkWindow, "_GTK_MENUBAR_OBJECT_PATH", gPublished.path.c_str());
}

gboolean PublishNow(gpointer) {
    gPublished.idle = 0;
    Register();
    NameMenuBar(gPublished.window);
    return G_SOURCE_REMOVE;
}

// After the first frame and whatever else is waiting: the lowest priority.
gboolean OnApplicationWindowMapped(GtkWidget *, GdkEvent *, gpointer) {
    if (gPublished.idle == 0) gPublished.idle = g_idle_add_full(G_PRIORITY_LOW, PublishNow, nullptr, nullptr);
    return FALSE;
}

void FollowForMenuBar(GtkWindow *window) {
    if (gPublished.window != nullptr) {
        g_signal_handlers_disconnect_by_func(gPublished.window, reinterpret_cast<gpointer>(OnApplicationWindowMapped),
                                             nullptr);
    }
    if (gPublished.idle != 0) g_source_remove(gPublished.idle);
    gPublished.idle = 0;
    gPublished.window = window;
    if (window != nullptr) g_signal_connect(window, "map-event", G_CALLBACK(OnApplicationWindowMapped), nullptr);
}

}  // namespace

void CarbonSetMenuBar(GMenuModel *menuBar) {
    if (!g_set_object(&gMenuBar, menuBar)) return;
    ExportMenuBar();
}

void CarbonSetApplicationWindow(GtkWindow *window) {
    CarbonWaylandFollowWindow(window, gApplicationId.empty() ? nullptr : gApplicationId.c_str());
    CarbonX11FollowWindow(window);
    FollowForMenuBar(window);
    CarbonUpdateAttention();
}

void CarbonUpdateAttention() {
    bool requested = CarbonAttentionRequested();
    CarbonWaylandSetAttentionRequested(requested);
    CarbonX11SetAttentionRequested(requested);
}

extern "C" int _CarbonGetMenuBarItemCount(void) {
    if (gStartState != StartState::kStarted) return -1;
    return gMenuBar == nullptr ? -1 : g_menu_model_get_n_items(gMenuBar);
}
