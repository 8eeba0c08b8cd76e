#include "CarbonApp.h"

#include "WaylandAttention.h"
#include "X11Attention.h"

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
GtkApplication *gApplication = nullptr;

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
    gApplication = gtk_application_new(g_application_id_is_valid(id.c_str()) ? id.c_str() : nullptr,
                                       G_APPLICATION_NON_UNIQUE);
    // Registering connects to the session bus itself. Connecting ahead on
    // a thread of its own while GTK starts cost more than it saved.
    // Without a session bus the application still works; only desktops that
    // read the menu bar from the bus lose it.
    g_application_register(G_APPLICATION(gApplication), nullptr, nullptr);
    gStartState = StartState::kStarted;
    return noErr;
}

GtkApplication *CarbonApplication() { return gApplication; }

void CarbonSetApplicationWindow(GtkWindow *window) {
    CarbonWaylandFollowWindow(window, gApplication == nullptr
                                          ? nullptr
                                          : g_application_get_application_id(G_APPLICATION(gApplication)));
    CarbonX11FollowWindow(window);
    CarbonUpdateAttention();
}

void CarbonUpdateAttention() {
    bool requested = CarbonAttentionRequested();
    CarbonWaylandSetAttentionRequested(requested);
    CarbonX11SetAttentionRequested(requested);
}

extern "C" int _CarbonGetMenuBarItemCount(void) {
    if (gApplication == nullptr) return -1;
    GMenuModel *menuBar = gtk_application_get_menubar(gApplication);
    return menuBar == nullptr ? -1 : g_menu_model_get_n_items(menuBar);
}
