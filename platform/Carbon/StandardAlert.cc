// Standard alerts: a GTK message dialog run in its own main loop, with the
// modal filter seeing its events first.
#include "ActivationKeyGuard.h"
#include "AlertAnnouncement.h"
#include "AlertPlacement.h"
#include "CarbonApp.h"
#include "EventTranslation.h"
#include "WaylandAttention.h"
#include "X11Keyboard.h"
#include "X11OtherAlerts.h"

#include <algorithm>

struct OpaqueDialogPtr {
    GtkWidget *dialog;
    UInt16 position;
};

namespace {

struct ModalRun {
    DialogRef alert;
    ModalFilterUPP filter;
    GMainLoop *loop;
    KeyRepeatTracker keys;
    ActivationKeyGuard guard;
    ActivationSource activation = ActivationSource::kKeyboardFocus;
    GdkRectangle area{};     // the work area it fits in and is placed in
    UInt16 position = 0;     // kWindowDefaultPosition: the window manager places it
    bool placed = false;     // the alert's own place is origin; it stands at at
    GdkPoint origin{0, 0};
    GdkPoint at{0, 0};
    GdkRectangle size{};     // as shown, once fitted to the work area
    DialogItemIndex item = 0;
    bool dismissed = false;
    CarbonX11AlertWatch *watch = nullptr;  // owned: the alerts it stands after, once mapped
};

void Dismiss(ModalRun *run, DialogItemIndex item) {
    if (run->dismissed) return;
    run->dismissed = true;
    run->item = item;
    g_main_loop_quit(run->loop);
}

// True when the filter handled the event.
bool Filter(ModalRun *run, EventRecord *record) {
    if (run->filter == nullptr) return false;
    DialogItemIndex item = 0;
    if (!run->filter(run->alert, record, &item)) return false;
    // The alert has only the OK button; another item dismisses nothing.
    if (item == kAlertStdAlertOKButton) Dismiss(run, item);
    return true;
}

gboolean OnEvent(GtkWidget *, GdkEvent *event, gpointer data) {
    auto *run = static_cast<ModalRun *>(data);
    if (run->dismissed) return TRUE;  // nothing more reaches an alert on its way out
    EventRecord record;
    if (!CarbonTranslateEvent(event, &run->keys, &record, run->activation)) return FALSE;
    gint64 now = g_get_monotonic_time() / 1000;
    if (record.what == activateEvt) {
        if (record.modifiers & activeFlag) {
            run->guard.Activate(now, CarbonX11HeldKeys(gdk_window_get_display(event->any.window)));
        } else {
            run->guard.Deactivate();
        }
    } else if (record.what == keyDown || record.what == autoKey || record.what == keyUp) {
        // Typing meant for the window that had the focus: neither the filter
        // nor the dialog's own keys (Return, Escape, Space on the button)
        // may see it.
        if (!run->guard.Admit(record.what, event->key.hardware_keycode, now)) return TRUE;
    }
    return Filter(run, &record) ? TRUE : FALSE;
}

gboolean OnDraw(GtkWidget *, cairo_t *, gpointer data) {
    auto *run = static_cast<ModalRun *>(data);
    if (!run->dismissed) {
        EventRecord record = CarbonUpdateEvent();
        Filter(run, &record);
    }
    return FALSE;  // the window is drawn whatever the filter said
}

void OnResponse(GtkDialog *, gint response, gpointer data) {
    // OK, or the window closed by the window manager or Escape: all dismiss
    // the alert as its one button would.
    if (response == GTK_RESPONSE_OK || response == GTK_RESPONSE_DELETE_EVENT) {
        Dismiss(static_cast<ModalRun *>(data), kAlertStdAlertOKButton);
    }
}

// GtkDialog would destroy the window after its response; the modal run
// owns the window and destroys it itself once the loop has ended.
gboolean OnDelete(GtkWidget *, GdkEvent *, gpointer data) {
    Dismiss(static_cast<ModalRun *>(data), kAlertStdAlertOKButton);
    return TRUE;
}

void OnDestroy(GtkWidget *, gpointer data) { Dismiss(static_cast<ModalRun *>(data), kAlertStdAlertOKButton); }

// Down and right of the alerts of other processes of this program that it
// would stand on, whatever their sizes: before it is shown, those already
// shown; once it is mapped, those the window manager took in before it, as
// several notices at one login may all be placing themselves at once.
void StepAwayFromOtherAlerts(GtkWindow *window, ModalRun *run) {
    if (!run->placed) return;
    GdkPoint at = CarbonAlertStackedOrigin(run->area, run->origin, run->size.width, run->size.height,
                                           CarbonX11OtherAlertFrames(window));
    if (at.x == run->at.x && at.y == run->at.y) return;
    run->at = at;
    gtk_window_move(window, at.x, at.y);
}

void StepAwayAgain(gpointer data) {
    auto *run = static_cast<ModalRun *>(data);
    StepAwayFromOtherAlerts(GTK_WINDOW(run->alert->dialog), run);
}

gboolean OnMapEvent(GtkWidget *widget, GdkEvent *, gpointer data) {
    auto *run = static_cast<ModalRun *>(data);
    StepAwayFromOtherAlerts(GTK_WINDOW(widget), run);
    if (run->placed && run->watch == nullptr) run->watch = CarbonX11WatchOtherAlerts(GTK_WINDOW(widget), StepAwayAgain, run);
    return FALSE;
}

GtkWidget *ExplanationLabel(GtkMessageDialog *dialog);
GtkWidget *ExplanationScroller(GtkMessageDialog *dialog);
GtkWidget *ScrollExplanation(GtkMessageDialog *dialog, GtkWidget *explanation);

// Fitted and placed by the size GTK gives the window as it shows it, before
// it is mapped: measuring the window before that costs as much again, as
// GTK measures it afresh once realized. Only a window too large for the
// work area is measured again, at the size it is given.
void FitAndPlaceOnceSized(GtkWidget *widget, gpointer data) {
    auto *run = static_cast<ModalRun *>(data);
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(FitAndPlaceOnceSized), data);
    int width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
    run->size = CarbonAlertFit(run->area, width, height);
    GtkWidget *scrolled = ExplanationScroller(GTK_MESSAGE_DIALOG(widget));
    GtkWidget *explanation = scrolled == nullptr ? ExplanationLabel(GTK_MESSAGE_DIALOG(widget)) : nullptr;
    if (run->size.height < height && (scrolled != nullptr || explanation != nullptr)) {
        // The explanation scrolls in what is left; the button stays in view.
        // Its texts wrap at a width well within any screen, so only the
        // height needs fitting. Sized anew now, the window maps at its size
        // (under Wayland, an explanation scrolled only now shows at its size
        // from the second frame: a short one on a small screen).
        int now = gtk_widget_get_allocated_height(scrolled != nullptr ? scrolled : explanation);
        if (scrolled == nullptr) scrolled = ScrollExplanation(GTK_MESSAGE_DIALOG(widget), explanation);
        gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scrolled),
                                                   std::max(1, now - (height - run->size.height)));
        gtk_container_check_resize(GTK_CONTAINER(widget));
        run->size.height = gtk_widget_get_allocated_height(widget);
    }
    run->size.width = width;
    if (run->position == kWindowDefaultPosition) return;
    run->origin = CarbonAlertOrigin(run->area, run->size.width, run->size.height, run->position);
    run->at = run->origin;
    run->placed = true;
    gtk_window_move(GTK_WINDOW(widget), run->origin.x, run->origin.y);
    StepAwayFromOtherAlerts(GTK_WINDOW(widget), run);
}

// On the main monitor's work area: its size always, its place when asked
// for. Wayland leaves placing windows to the compositor, so there the alert
// only fits the monitor.
void FitOnMainScreen(GtkWindow *window, UInt16 position, ModalRun *run) {
    bool placing = (position == kWindowAlertPositionMainScreen || position == kWindowCenterMainScreen) &&
                   !CarbonIsWaylandWindow(window);
    GdkDisplay *display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkMonitor *monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return;
    gdk_monitor_get_workarea(monitor, &run->area);
    run->position = placing ? position : UInt16{kWindowDefaultPosition};
    if (placing) gtk_window_set_position(window, GTK_WIN_POS_NONE);
    g_signal_connect_after(window, "realize", G_CALLBACK(FitAndPlaceOnceSized), run);
}

// Loading the icon theme is the largest part of showing an alert, so the
// alert shows first, its place for the icon kept, and the icons (its own,
// and the window's so that task lists show the alert's kind) come once it
// has drawn.
struct AlertIcons {
    GtkWidget *dialog;
    GtkImage *image;  // the dialog's child
    const char *name;
    guint idle = 0;
};

gboolean ShowIcons(gpointer data) {
    auto *icons = static_cast<AlertIcons *>(data);
    icons->idle = 0;
    gtk_image_set_from_icon_name(icons->image, icons->name, GTK_ICON_SIZE_DIALOG);
    gtk_window_set_icon_name(GTK_WINDOW(icons->dialog), icons->name);
    return G_SOURCE_REMOVE;
}

// After the first frame and whatever else is waiting: the lowest priority.
gboolean ShowIconsOnceMapped(GtkWidget *widget, GdkEvent *, gpointer data) {
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(ShowIconsOnceMapped), data);
    auto *icons = static_cast<AlertIcons *>(data);
    icons->idle = g_idle_add_full(G_PRIORITY_LOW, ShowIcons, icons, nullptr);
    return FALSE;
}

// An alert dismissed before its icons came takes their turn with it.
void ForgetIcons(GtkWidget *, gpointer data) {
    auto *icons = static_cast<AlertIcons *>(data);
    if (icons->idle != 0) g_source_remove(icons->idle);
    icons->idle = 0;
}

// A text breaks anywhere only when it holds a word long enough to be wider
// than the alert, so that no text can widen it past the screen; breaking
// anywhere makes measuring a text several times the work, and a text of
// ordinary words breaks between them.
constexpr glong kLongestUnbrokenWord = 32;

bool HasLongWord(const char *text) {
    glong run = 0;
    for (const char *c = text; *c != '\0'; c = g_utf8_next_char(c)) {
        run = g_unichar_isspace(g_utf8_get_char(c)) ? 0 : run + 1;
        if (run >= kLongestUnbrokenWord) return true;
    }
    return false;
}

void WrapLongWords(GtkMessageDialog *dialog) {
    GList *labels = gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(dialog)));
    for (GList *l = labels; l != nullptr; l = l->next) {
        if (GTK_IS_LABEL(l->data) && HasLongWord(gtk_label_get_text(GTK_LABEL(l->data)))) {
            gtk_label_set_line_wrap_mode(GTK_LABEL(l->data), PANGO_WRAP_WORD_CHAR);
        }
    }
    g_list_free(labels);
}

// An explanation this long may not fit a screen: it scrolls from the start,
// so the alert shows at its fitted size from its first frame. A shorter one
// scrolls only if it turns out not to fit, as a scrolled window costs every
// alert more work before its first frame.
constexpr glong kMayNotFitCharacters = 400;
constexpr int kMayNotFitLines = 8;

bool MayNotFit(const std::string &explanation) {
    return g_utf8_strlen(explanation.c_str(), -1) > kMayNotFitCharacters ||
           std::count(explanation.begin(), explanation.end(), '\n') > kMayNotFitLines;
}

// The explanation's label while it is not scrolled, if the alert has one.
GtkWidget *ExplanationLabel(GtkMessageDialog *dialog) {
    GList *labels = gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(dialog)));
    GtkWidget *last = g_list_length(labels) == 2 ? GTK_WIDGET(g_list_last(labels)->data) : nullptr;  // the message, then the explanation
    g_list_free(labels);
    return last != nullptr && GTK_IS_LABEL(last) && gtk_widget_get_visible(last) ? last : nullptr;
}

// The explanation moved into a scrolled window in its place, which is
// returned. The scroll bar always shows: it tells that there is more to
// read.
GtkWidget *ScrollExplanation(GtkMessageDialog *dialog, GtkWidget *explanation) {
    GtkWidget *area = gtk_message_dialog_get_message_area(dialog);
    GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    auto *sw = GTK_SCROLLED_WINDOW(scrolled);
    gtk_scrolled_window_set_policy(sw, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_overlay_scrolling(sw, FALSE);
    gtk_scrolled_window_set_propagate_natural_width(sw, TRUE);
    gtk_scrolled_window_set_propagate_natural_height(sw, TRUE);
    gtk_widget_set_vexpand(scrolled, TRUE);
    g_object_ref(explanation);
    gtk_container_remove(GTK_CONTAINER(area), explanation);
    gtk_container_add(GTK_CONTAINER(scrolled), explanation);
    g_object_unref(explanation);
    gtk_widget_show(scrolled);
    gtk_box_pack_start(GTK_BOX(area), scrolled, TRUE, TRUE, 0);
    return scrolled;
}

// The scrolled window that holds the explanation, if any.
GtkWidget *ExplanationScroller(GtkMessageDialog *dialog) {
    GList *children = gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(dialog)));
    GtkWidget *found = nullptr;
    for (GList *l = children; l != nullptr; l = l->next) {
        if (GTK_IS_SCROLLED_WINDOW(l->data)) found = GTK_WIDGET(l->data);
    }
    g_list_free(children);
    return found;
}

const char *IconName(AlertType type) {
    switch (type) {
        case kAlertStopAlert: return "dialog-error";
        case kAlertNoteAlert: return "dialog-information";
        case kAlertCautionAlert: return "dialog-warning";
        default: return nullptr;
    }
}

}  // namespace

extern "C" {

OSStatus GetStandardAlertDefaultParams(AlertStdCFStringAlertParamRec *param, UInt32 version) {
    if (param == nullptr || version != kStdCFStringAlertVersionOne) return paramErr;
    *param = AlertStdCFStringAlertParamRec{};
    param->version = version;
    param->movable = false;
    param->helpButton = false;
    param->defaultText = kAlertDefaultOKText;
    param->cancelText = nullptr;
    param->otherText = nullptr;
    param->defaultButton = kAlertStdAlertOKButton;
    param->cancelButton = 0;
    param->position = kWindowDefaultPosition;
    param->flags = 0;
    return noErr;
}

OSStatus CreateStandardAlert(AlertType alertType, CFStringRef error, CFStringRef explanation,
                             const AlertStdCFStringAlertParamRec *param, DialogRef *outAlert) {
    if (outAlert == nullptr) return paramErr;
    *outAlert = nullptr;
    AlertStdCFStringAlertParamRec defaults;
    if (param == nullptr) {
        GetStandardAlertDefaultParams(&defaults, kStdCFStringAlertVersionOne);
        param = &defaults;
    }
    if (error == nullptr || alertType < kAlertStopAlert || alertType > kAlertPlainAlert) return paramErr;
    // Only the one-button alert is provided; asking for more must not
    // silently show fewer buttons than the caller expects to be answered.
    if (param->version != kStdCFStringAlertVersionOne || param->helpButton || param->cancelText != nullptr ||
        param->otherText != nullptr || param->defaultText == nullptr) {
        return paramErr;
    }
    OSStatus status = CarbonStart();
    if (status != noErr) return status;

    static const GtkMessageType kTypes[] = {GTK_MESSAGE_ERROR, GTK_MESSAGE_INFO, GTK_MESSAGE_WARNING,
                                            GTK_MESSAGE_OTHER};
    std::string message = CarbonText(error);
    bool standardButton = param->defaultText == kAlertDefaultOKText;
    GtkWidget *dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, kTypes[alertType],
                                               standardButton ? GTK_BUTTONS_OK : GTK_BUTTONS_NONE, "%s",
                                               message.c_str());
    if (!standardButton) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), CarbonText(param->defaultText).c_str(), GTK_RESPONSE_OK);
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    std::string explanationText = CarbonText(explanation);
    if (explanation != nullptr) {
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", explanationText.c_str());
    }
    WrapLongWords(GTK_MESSAGE_DIALOG(dialog));
    if (explanation != nullptr && MayNotFit(explanationText)) {
        ScrollExplanation(GTK_MESSAGE_DIALOG(dialog), ExplanationLabel(GTK_MESSAGE_DIALOG(dialog)));
    }
    // The button has the focus once the alert is brought to the front, as
    // Return confirms and a screen reader reads the texts from it; left to
    // GTK, the explanation (scrolled or not), the first that can take it, would.
    if (GtkWidget *ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK)) {
        gtk_widget_grab_focus(ok);
    }
    if (const char *icon = IconName(alertType)) {
        // GTK 3 message dialogs no longer draw an icon of their own.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GtkWidget *image = gtk_image_new();
        // Its size told in pixels and its place kept, the image needs the
        // icon theme only once it draws the icon.
        gint width = 0, height = 0;
        if (gtk_icon_size_lookup(GTK_ICON_SIZE_DIALOG, &width, &height)) {
            gtk_image_set_pixel_size(GTK_IMAGE(image), std::max(width, height));
            gtk_widget_set_size_request(image, std::max(width, height), std::max(width, height));
        }
        gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), image);
        gtk_widget_show(image);
        G_GNUC_END_IGNORE_DEPRECATIONS
        auto *icons = new AlertIcons{dialog, GTK_IMAGE(image), icon};
        g_signal_connect(dialog, "map-event", G_CALLBACK(ShowIconsOnceMapped), icons);
        g_signal_connect_data(dialog, "destroy", G_CALLBACK(ForgetIcons), icons,
                              [](gpointer data, GClosure *) { delete static_cast<AlertIcons *>(data); },
                              GConnectFlags(0));
        // Setting an image makes the dialog forget its kind, which
        // accessibility tools announce; give it back.
        g_object_set(dialog, "message-type", kTypes[alertType], nullptr);
    }
    GtkWindow *window = GTK_WINDOW(dialog);
    // The title names the alert in the taskbar, where an attention request
    // shows; a parentless message dialog would otherwise keep out of it.
    gtk_window_set_title(window, message.c_str());
    gtk_window_set_skip_taskbar_hint(window, FALSE);
    gtk_window_set_skip_pager_hint(window, FALSE);
    gtk_window_set_decorated(window, param->movable ? TRUE : FALSE);
    CarbonNameAlertForScreenReaders(GTK_MESSAGE_DIALOG(dialog), message, explanationText);
    // An alert waits to be brought to the front, asking for attention,
    // rather than taking the keyboard from whatever the user is typing in.
    // Under X11 this maps it with a user time of 0.
    gtk_window_set_focus_on_map(window, FALSE);
    *outAlert = new OpaqueDialogPtr{dialog, param->position};
    return noErr;
}

void DisposeDialog(DialogRef theDialog) {
    if (theDialog == nullptr) return;
    gtk_widget_destroy(theDialog->dialog);
    delete theDialog;
}

ModalFilterUPP NewModalFilterUPP(ModalFilterProcPtr userRoutine) { return userRoutine; }

void DisposeModalFilterUPP(ModalFilterUPP) {}

OSStatus RunStandardAlert(DialogRef inAlert, ModalFilterUPP filterProc, DialogItemIndex *outItemHit) {
    if (inAlert == nullptr) return paramErr;
    GtkWidget *dialog = inAlert->dialog;
    ModalRun run;
    run.alert = inAlert;
    run.filter = filterProc;
    run.loop = g_main_loop_new(nullptr, FALSE);
    run.activation = CarbonIsWaylandWindow(GTK_WINDOW(dialog)) ? ActivationSource::kToplevelState
                                                                : ActivationSource::kKeyboardFocus;
    g_signal_connect(dialog, "event", G_CALLBACK(OnEvent), &run);
    g_signal_connect(dialog, "draw", G_CALLBACK(OnDraw), &run);
    g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), &run);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(OnDelete), &run);
    g_signal_connect(dialog, "destroy", G_CALLBACK(OnDestroy), &run);
    g_signal_connect(dialog, "map-event", G_CALLBACK(OnMapEvent), &run);
    // Our own reference keeps the object valid until we are done with it,
    // whoever destroys the window.
    g_object_ref(dialog);

    FitOnMainScreen(GTK_WINDOW(dialog), inAlert->position, &run);
    CarbonSetApplicationWindow(GTK_WINDOW(dialog));
    gtk_widget_show(dialog);
    g_main_loop_run(run.loop);

    CarbonSetApplicationWindow(nullptr);
    // The handlers point at this stack frame; none may outlive it.
    CarbonX11EndAlertWatch(run.watch);
    g_signal_handlers_disconnect_by_data(dialog, &run);
    gtk_widget_destroy(dialog);
    g_object_unref(dialog);
    // Take the window off the screen now, not at the next main loop turn,
    // which may never come.
    gdk_display_sync(gdk_display_get_default());
    g_main_loop_unref(run.loop);
    delete inAlert;
    if (outItemHit != nullptr) *outItemHit = run.item;
    return noErr;
}

}  // extern "C"
