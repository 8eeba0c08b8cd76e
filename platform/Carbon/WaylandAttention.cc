#include "WaylandAttention.h"

#include "WindowFollower.h"

#include <gdk/gdkwayland.h>

#include <cstring>
#include <string>

#include "xdg-activation-v1-client-protocol.h"

namespace {

// The activation global, bound once on a queue of our own so that waiting
// for a token never dispatches GTK's events from inside a GTK handler.
struct Activation {
    bool bound = false;
    wl_event_queue *queue = nullptr;
    xdg_activation_v1 *global = nullptr;
};
Activation gActivation;

void OnGlobal(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t) {
    if (gActivation.global == nullptr && std::strcmp(interface, xdg_activation_v1_interface.name) == 0) {
        gActivation.global =
            static_cast<xdg_activation_v1 *>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    }
}

void OnGlobalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// NULL when the compositor has none (weston, for one).
xdg_activation_v1 *ActivationGlobal(wl_display *display) {
    if (gActivation.bound) return gActivation.global;
    gActivation.bound = true;
    gActivation.queue = wl_display_create_queue(display);
    // Objects made through the wrapper, the registry and what it binds,
    // deliver their events to our queue; GTK's own objects are untouched.
    auto *wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), gActivation.queue);
    wl_registry *registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(registry, &kRegistryListener, nullptr);
    wl_display_roundtrip_queue(display, gActivation.queue);
    wl_registry_destroy(registry);
    return gActivation.global;
}

struct Token {
    bool done = false;
    std::string text;
};

void OnTokenDone(void *data, xdg_activation_token_v1 *, const char *text) {
    auto *token = static_cast<Token *>(data);
    token->text = text;
    token->done = true;
}

const xdg_activation_token_v1_listener kTokenListener = {OnTokenDone};

wl_surface *MappedSurface(GtkWindow *window) {
    GdkWindow *gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdkWindow == nullptr || !GDK_IS_WAYLAND_WINDOW(gdkWindow)) return nullptr;
    // NULL until the window is mapped; a new one after it is hidden and
    // shown again, so never kept.
    return gdk_wayland_window_get_wl_surface(gdkWindow);
}

// Sends one request for the mapped window; false when nothing can be asked.
bool RequestAttention(GtkWindow *window, const char *appId) {
    wl_surface *surface = MappedSurface(window);
    if (surface == nullptr) return false;
    wl_display *display = gdk_wayland_display_get_wl_display(gtk_widget_get_display(GTK_WIDGET(window)));
    xdg_activation_v1 *activation = ActivationGlobal(display);
    if (activation == nullptr) return false;

    // A token with neither seat nor serial: the only serial GTK could give
    // is that of the last input, 0 for a window that never had any, and
    // compositors refuse it. Tokens expire (after 30 s in wlroots), so each
    // request takes a fresh one.
    Token token;
    xdg_activation_token_v1 *request = xdg_activation_v1_get_activation_token(activation);
    xdg_activation_token_v1_add_listener(request, &kTokenListener, &token);
    if (appId != nullptr) xdg_activation_token_v1_set_app_id(request, appId);
    xdg_activation_token_v1_commit(request);
    while (!token.done) {
        if (wl_display_dispatch_queue(display, gActivation.queue) < 0) break;
    }
    xdg_activation_token_v1_destroy(request);
    if (!token.done) return false;
    xdg_activation_v1_activate(activation, token.text.c_str(), surface);
    wl_display_flush(display);
    return true;
}

struct Followed {
    WindowFollower follower;
    std::string appId;
    bool requested = false;
    bool asked = false;  // the current request was sent (or could not be)
};
Followed gFollowed;

const char *AppId() { return gFollowed.appId.empty() ? nullptr : gFollowed.appId.c_str(); }

void OnAfterPaint(GdkFrameClock *, gpointer) {
    if (!gFollowed.requested || gFollowed.asked) return;
    RequestAttention(gFollowed.follower.window, AppId());
    gFollowed.asked = true;
}

void OnMap(GtkWidget *widget, gpointer) {
    GdkWindow *gdkWindow = gtk_widget_get_window(widget);
    if (AppId() != nullptr && gdkWindow != nullptr && GDK_IS_WAYLAND_WINDOW(gdkWindow)) {
        gdk_wayland_window_set_application_id(gdkWindow, AppId());
    }
    StartFollowingFrames(&gFollowed.follower, widget, G_CALLBACK(OnAfterPaint));
}

void OnUnmap(GtkWidget *, gpointer) {
    StopFollowingFrames(&gFollowed.follower);
    // Shown again it is a new surface, which nothing has asked for yet.
    gFollowed.asked = false;
}

}  // namespace

bool CarbonIsWaylandWindow(GtkWindow *window) {
    return GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)));
}

void CarbonWaylandFollowWindow(GtkWindow *window, const char *appId) {
    gFollowed.asked = false;
    if (window != nullptr && !CarbonIsWaylandWindow(window)) window = nullptr;
    gFollowed.appId = window != nullptr && appId != nullptr ? appId : "";
    FollowWindow(&gFollowed.follower, window, G_CALLBACK(OnMap), G_CALLBACK(OnUnmap));
    if (window != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window))) OnMap(GTK_WIDGET(window), nullptr);
}

void CarbonWaylandSetAttentionRequested(bool requested) {
    bool begins = requested && !gFollowed.requested;
    gFollowed.requested = requested;
    if (!requested) gFollowed.asked = false;
    // A frame is drawn on purpose so that the request goes out after it.
    if (begins && gFollowed.follower.window != nullptr) gtk_widget_queue_draw(GTK_WIDGET(gFollowed.follower.window));
}
