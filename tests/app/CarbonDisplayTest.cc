// The stand-in's nib services and the application's alert on a real
// (private) X display, in process: run by ctest inside xsession.py.
#include <Carbon/Carbon.h>
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AttentionAlert.h"
#include "NibText.h"

namespace fs = std::filesystem;

namespace {

CFStringRef MakeString(const std::string &text) {
    return CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
}

CFBundleRef CreateBundle(const std::string &path) {
    CFStringRef string = MakeString(path);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, string, kCFURLPOSIXPathStyle, true);
    CFRelease(string);
    CFBundleRef bundle = CFBundleCreate(nullptr, url);
    CFRelease(url);
    return bundle;
}

const char kMenuModel[] = R"(<interface><menu id="MenuBar">
  <submenu><attribute name="label">File</attribute><item><attribute name="label">Quit</attribute></item></submenu>
  <submenu><attribute name="label">Help</attribute></submenu>
</menu></interface>)";

// Sections, links and typed attributes become the model's own.
const char kMenuParts[] = R"(<interface><menu id="MenuBar">
  <section><item><attribute name="label">One</attribute></item><item><attribute name="label">Two</attribute>
    <link name="submenu"><item><attribute name="label">Inside</attribute></item></link></item></section>
  <section><item><attribute name="label">Three</attribute><attribute name="target" type="i">3</attribute></item>
  </section>
</menu></interface>)";

const char kMenuWidgets[] = R"(<interface><object class="GtkMenuBar" id="MenuBar">
  <child><object class="GtkMenuItem"><property name="label">File</property>
    <child type="submenu"><object class="GtkMenu">
      <child><object class="GtkMenuItem"><property name="label">Open</property></object></child>
      <child><object class="GtkSeparatorMenuItem"/></child>
      <child><object class="GtkMenuItem"><property name="label">Quit</property></object></child>
    </object></child></object></child>
  <child><object class="GtkMenuItem"><property name="label">Edit</property></object></child>
  <child><object class="GtkMenuItem"><property name="label">Help</property></object></child>
</object></interface>)";

struct NibCase {
    const char *name;
    const char *contents;  // nullptr: no file
    const char *object;
    OSStatus created;
    OSStatus installed;
    int topLevelItems;
};

const NibCase kNibCases[] = {
    {"NoFile", nullptr, "MenuBar", kIBCarbonRuntimeCantFindNibFile, 0, 0},
    {"NotXml", "this is not a nib", "MenuBar", kIBCarbonRuntimeCantReadNibFile, 0, 0},
    // Only menus are read: any object, even a menu bar of widgets, refuses the file.
    {"UnknownClass", "<interface><object class=\"NoSuchWidget\" id=\"MenuBar\"/></interface>", "MenuBar",
     kIBCarbonRuntimeCantReadNibFile, 0, 0},
    {"MenuBarWidget", kMenuWidgets, "MenuBar", kIBCarbonRuntimeCantReadNibFile, 0, 0},
    {"TypeFunc", "<interface><menu id=\"MenuBar\"/><object class=\"GtkMenuItem\" type-func=\"abort\"/></interface>",
     "MenuBar", kIBCarbonRuntimeCantReadNibFile, 0, 0},
    {"NoSuchObject", kMenuModel, "MainMenu", noErr, kIBCarbonRuntimeCantFindObject, 0},
    {"MenuModel", kMenuModel, "MenuBar", noErr, noErr, 2},
    {"Sections", kMenuParts, "MenuBar", noErr, noErr, 2},
};

class NibTest : public ::testing::TestWithParam<NibCase> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/loginnotice-nib-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string root_;
};

void PrintTo(const NibCase &c, std::ostream *os) { *os << c.name; }

TEST_P(NibTest, EachFailureHasItsOwnStatus) {
    const NibCase &c = GetParam();
    if (c.contents != nullptr) std::ofstream(root_ + "/Regmain.ui") << c.contents;
    CFBundleRef bundle = CreateBundle(root_);
    ASSERT_NE(bundle, nullptr);
    IBNibRef nib = reinterpret_cast<IBNibRef>(1);
    EXPECT_EQ(CreateNibReferenceWithCFBundle(bundle, CFSTR("Regmain"), &nib), c.created);
    CFRelease(bundle);
    if (c.created != noErr) {
        EXPECT_EQ(nib, nullptr);
        return;
    }
    ASSERT_NE(nib, nullptr);
    CFStringRef object = MakeString(c.object);
    EXPECT_EQ(SetMenuBarFromNib(nib, object), c.installed);
    CFRelease(object);
    DisposeNibReference(nib);
    // The installed menu bar outlives the nib.
    if (c.installed == noErr) {
        EXPECT_EQ(_CarbonGetMenuBarItemCount(), c.topLevelItems);
    }
}

INSTANTIATE_TEST_SUITE_P(Nibs, NibTest, ::testing::ValuesIn(kNibCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The nesting limit counts elements, <interface> and <menu> included.
std::string MenusNested(int depth) {
    std::string submenus;
    for (int i = 2; i < depth; i++) submenus = "<submenu>" + submenus + "</submenu>";
    return "<interface><menu id=\"MenuBar\">" + submenus + "</menu></interface>";
}

TEST_F(NibTest, MenusNestedPastTheLimitAreRefusedBeforeGtkSeesThem) {
    for (int depth : {kMaxNibDepth, kMaxNibDepth + 1, 60000}) {
        SCOPED_TRACE(depth);
        std::ofstream(root_ + "/Regmain.ui", std::ios::trunc) << MenusNested(depth);
        CFBundleRef bundle = CreateBundle(root_);
        IBNibRef nib = nullptr;
        OSStatus created = CreateNibReferenceWithCFBundle(bundle, CFSTR("Regmain"), &nib);
        CFRelease(bundle);
        if (depth > kMaxNibDepth) {
            EXPECT_EQ(created, kIBCarbonRuntimeCantReadNibFile);
            continue;
        }
        ASSERT_EQ(created, noErr);
        EXPECT_EQ(SetMenuBarFromNib(nib, CFSTR("MenuBar")), noErr);
        EXPECT_EQ(_CarbonGetMenuBarItemCount(), 1);
        DisposeNibReference(nib);
    }
}

// No object of the file is ever built, and no window at all, whether it
// stands beside the menu bar or names itself the menu bar.
TEST_F(NibTest, NothingButTheMenuBarIsBuilt) {
    const char *cases[] = {
        R"(<interface><object class="GtkWindow" id="Window"><property name="visible">True</property></object>
            <menu id="MenuBar"><item><attribute name="label">Only</attribute></item></menu></interface>)",
        R"(<interface><object class="GtkWindow" id="MenuBar"><property name="visible">True</property>
            </object></interface>)",
    };
    for (const char *text : cases) {
        std::ofstream(root_ + "/Regmain.ui", std::ios::trunc) << text;
        GList *before = gtk_window_list_toplevels();
        CFBundleRef bundle = CreateBundle(root_);
        IBNibRef nib = reinterpret_cast<IBNibRef>(1);
        EXPECT_EQ(CreateNibReferenceWithCFBundle(bundle, CFSTR("Regmain"), &nib), kIBCarbonRuntimeCantReadNibFile);
        EXPECT_EQ(nib, nullptr);
        CFRelease(bundle);
        GList *after = gtk_window_list_toplevels();
        EXPECT_EQ(g_list_length(after), g_list_length(before));
        g_list_free(before);
        g_list_free(after);
    }
}

TEST(ShippedNib, InstallsItsMenuBar) {
    CFBundleRef bundle = CreateBundle(LOGINNOTICE_BUNDLE_DIR);
    ASSERT_NE(bundle, nullptr);
    IBNibRef nib = nullptr;
    ASSERT_EQ(CreateNibReferenceWithCFBundle(bundle, CFSTR("Regmain"), &nib), noErr);
    EXPECT_EQ(SetMenuBarFromNib(nib, CFSTR("MenuBar")), noErr);
    DisposeNibReference(nib);
    CFRelease(bundle);
    EXPECT_GT(_CarbonGetMenuBarItemCount(), 0);
}

TEST(StandardAlert, DefaultsAndRefusedParameters) {
    AlertStdCFStringAlertParamRec p;
    EXPECT_EQ(GetStandardAlertDefaultParams(&p, 2), paramErr);
    ASSERT_EQ(GetStandardAlertDefaultParams(&p, kStdCFStringAlertVersionOne), noErr);
    EXPECT_EQ(p.version, 1u);
    EXPECT_FALSE(p.movable);
    EXPECT_FALSE(p.helpButton);
    EXPECT_EQ(p.defaultText, kAlertDefaultOKText);
    EXPECT_EQ(p.cancelText, nullptr);
    EXPECT_EQ(p.otherText, nullptr);
    EXPECT_EQ(p.defaultButton, kAlertStdAlertOKButton);
    EXPECT_EQ(p.position, kWindowDefaultPosition);

    const struct {
        const char *name;
        void (*change)(AlertStdCFStringAlertParamRec *);
        AlertType type;
    } refused[] = {
        {"version", [](AlertStdCFStringAlertParamRec *q) { q->version = 2; }, kAlertCautionAlert},
        {"help button", [](AlertStdCFStringAlertParamRec *q) { q->helpButton = true; }, kAlertCautionAlert},
        {"cancel button", [](AlertStdCFStringAlertParamRec *q) { q->cancelText = CFSTR("Cancel"); }, kAlertCautionAlert},
        {"other button", [](AlertStdCFStringAlertParamRec *q) { q->otherText = CFSTR("Other"); }, kAlertCautionAlert},
        {"no OK button", [](AlertStdCFStringAlertParamRec *q) { q->defaultText = nullptr; }, kAlertCautionAlert},
        {"alert type", [](AlertStdCFStringAlertParamRec *) {}, 7},
    };
    for (const auto &r : refused) {
        AlertStdCFStringAlertParamRec q = p;
        r.change(&q);
        DialogRef alert = reinterpret_cast<DialogRef>(1);
        EXPECT_EQ(CreateStandardAlert(r.type, CFSTR("m"), CFSTR("e"), &q, &alert), paramErr) << r.name;
        EXPECT_EQ(alert, nullptr) << r.name;
    }
    DialogRef alert = nullptr;
    EXPECT_EQ(CreateStandardAlert(kAlertCautionAlert, nullptr, CFSTR("e"), &p, &alert), paramErr);
    EXPECT_EQ(CreateStandardAlert(kAlertCautionAlert, CFSTR("m"), nullptr, nullptr, nullptr), paramErr);
    ASSERT_EQ(CreateStandardAlert(kAlertCautionAlert, CFSTR("m"), nullptr, nullptr, &alert), noErr);
    DisposeDialog(alert);
    EXPECT_EQ(RunStandardAlert(nullptr, nullptr, nullptr), paramErr);
}

GtkMessageDialog *ShownAlert() {
    GList *windows = gtk_window_list_toplevels();
    GtkMessageDialog *found = nullptr;
    for (GList *l = windows; l != nullptr; l = l->next) {
        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) {
            found = GTK_MESSAGE_DIALOG(l->data);
        }
    }
    g_list_free(windows);
    return found;
}

std::string StringProperty(gpointer object, const char *name) {
    gchar *value = nullptr;
    g_object_get(object, name, &value, nullptr);
    std::string text = value ? value : "<null>";
    g_free(value);
    return text;
}

// What the alert looked like while it was up; filled by WatchAlert.
struct Observed {
    bool seen = false;
    bool urgentWhileBehind = false;
    bool installedWhileBehind = false;
    std::string text, secondaryText, title;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    bool skipsTaskbar = true, decorated = false;
    int x = -1, y = -1, width = 0, height = 0;
    GdkRectangle workArea{};
    std::string iconName, imageIconName;
    bool focusOnMap = true;
    bool upAfterReturn = false;
    int polls = 0;
};

// Runs once the Return press has been handled: had it dismissed the alert,
// the alert's loop would have ended before this ran.
gboolean ConfirmWithTheButton(gpointer data) {
    auto *seen = static_cast<Observed *>(data);
    GtkMessageDialog *dialog = ShownAlert();
    seen->upAfterReturn = dialog != nullptr;
    if (dialog != nullptr) {
        gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK)));
    }
    return G_SOURCE_REMOVE;
}

// Polls the main loop until the alert has been drawn (its first update event
// installs the request, and nothing has focused it) and its icons, which
// come after its first frame, are on; records what it shows,
// then presses Return on it through GTK's own event path: a key for a
// window that was never brought to the front, which must not confirm it.
gboolean WatchAlert(gpointer data) {
    auto *seen = static_cast<Observed *>(data);
    GtkMessageDialog *dialog = ShownAlert();
    if (++seen->polls > 2000) {  // the loop never saw the alert drawn: end the run rather than hang
        if (dialog != nullptr) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        return G_SOURCE_REMOVE;
    }
    if (dialog == nullptr || !gtk_window_get_urgency_hint(GTK_WINDOW(dialog)) ||
        gtk_window_get_icon_name(GTK_WINDOW(dialog)) == nullptr) {
        return G_SOURCE_CONTINUE;
    }
    GtkWindow *window = GTK_WINDOW(dialog);
    seen->seen = true;
    seen->urgentWhileBehind = gtk_window_get_urgency_hint(window);
    seen->installedWhileBehind = gAttentionInstalled && _NMGetAttentionRequested();
    seen->text = StringProperty(dialog, "text");
    seen->secondaryText = StringProperty(dialog, "secondary-text");
    seen->title = gtk_window_get_title(window);
    g_object_get(dialog, "message-type", &seen->type, nullptr);
    seen->skipsTaskbar = gtk_window_get_skip_taskbar_hint(window);
    seen->decorated = gtk_window_get_decorated(window);
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(dialog)), &seen->x, &seen->y);
    seen->width = gtk_widget_get_allocated_width(GTK_WIDGET(dialog));
    seen->height = gtk_widget_get_allocated_height(GTK_WIDGET(dialog));
    GdkDisplay *screen = gtk_widget_get_display(GTK_WIDGET(dialog));
    GdkMonitor *monitor = gdk_display_get_primary_monitor(screen);
    gdk_monitor_get_workarea(monitor ? monitor : gdk_display_get_monitor(screen, 0), &seen->workArea);
    const gchar *icon = gtk_window_get_icon_name(window);
    seen->iconName = icon ? icon : "<none>";
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget *image = gtk_message_dialog_get_image(dialog);
    G_GNUC_END_IGNORE_DEPRECATIONS
    const gchar *imageIcon = nullptr;
    if (GTK_IS_IMAGE(image)) gtk_image_get_icon_name(GTK_IMAGE(image), &imageIcon, nullptr);
    seen->imageIconName = imageIcon ? imageIcon : "<none>";
    seen->focusOnMap = gtk_window_get_focus_on_map(window);

    GdkEvent *press = gdk_event_new(GDK_KEY_PRESS);
    press->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(dialog))));
    press->key.keyval = GDK_KEY_Return;
    press->key.hardware_keycode = 36;
    press->key.send_event = TRUE;
    GdkDisplay *display = gtk_widget_get_display(GTK_WIDGET(dialog));
    gdk_event_set_device(press, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(press);
    gdk_event_free(press);
    g_timeout_add(5, ConfirmWithTheButton, seen);
    return G_SOURCE_REMOVE;
}

// The whole alert in process: texts from the test program's own bundle
// (which lacks "explanation"), a caution alert in the taskbar at the alert
// position with the caution icon, asking for attention while nothing has
// focused it and not taking the focus on its own; Return on it while it is
// not active does not dismiss it, the button does, and the request is
// withdrawn.
TEST(AttentionAlert, ShowsAsksForAttentionAndWithdrawsWhenDismissed) {
    setenv("LANGUAGE", "en", 1);
    CFBundleGetMainBundle();  // made once per process, kept for good
    CFIndex liveBefore = _CFGetLiveObjectCount();
    Observed seen;
    guint watch = g_timeout_add(5, WatchAlert, &seen);
    OSStatus status = RunAttentionAlert();
    g_source_remove_by_user_data(&seen);
    (void)watch;

    EXPECT_EQ(status, noErr);
    ASSERT_TRUE(seen.seen) << "the alert was never drawn with the urgency hint";
    EXPECT_TRUE(seen.installedWhileBehind);
    EXPECT_EQ(seen.text, "Test notice \xC3\xA9");
    EXPECT_EQ(seen.secondaryText, "explanation");  // missing from the table: the key itself
    EXPECT_EQ(seen.title, seen.text);
    EXPECT_EQ(seen.type, GTK_MESSAGE_WARNING);
    EXPECT_FALSE(seen.skipsTaskbar);
    EXPECT_TRUE(seen.decorated);
    EXPECT_EQ(seen.iconName, "dialog-warning");
    EXPECT_EQ(seen.imageIconName, "dialog-warning");
    EXPECT_FALSE(seen.focusOnMap);
    EXPECT_TRUE(seen.upAfterReturn) << "Return for a window never brought to the front confirmed it";
    // Centred across, a third of the free height above (no window manager
    // here, so the window stands where it asked to).
    EXPECT_NEAR(seen.x, seen.workArea.x + (seen.workArea.width - seen.width) / 2, 2);
    EXPECT_NEAR(seen.y, seen.workArea.y + (seen.workArea.height - seen.height) / 3, 2);

    EXPECT_FALSE(gAttentionInstalled);
    EXPECT_FALSE(_NMGetAttentionRequested());
    EXPECT_EQ(ShownAlert(), nullptr);
    EXPECT_EQ(_CFGetLiveObjectCount(), liveBefore) << "the alert's texts were not released";
}

// A filter that claims every drawing with item 2, which the one-button
// alert must not take as a dismissal.
int gDrawings = 0;
Boolean ClaimDrawingsAsItemTwo(DialogRef, EventRecord *event, DialogItemIndex *itemHit) {
    if (event->what != updateEvt) return false;
    gDrawings++;
    *itemHit = kAlertStdAlertCancelButton;
    return true;
}

gboolean ClickOKOnceDrawn(gpointer data) {
    auto *polls = static_cast<int *>(data);
    GtkMessageDialog *dialog = ShownAlert();
    if (dialog == nullptr || (gDrawings == 0 && ++*polls < 2000)) return G_SOURCE_CONTINUE;
    gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK)));
    return G_SOURCE_REMOVE;
}

TEST(StandardAlert, OnlyItemOneDismissesAndTheButtonGivesIt) {
    DialogRef alert = nullptr;
    ASSERT_EQ(CreateStandardAlert(kAlertNoteAlert, CFSTR("m"), CFSTR("e"), nullptr, &alert), noErr);
    gDrawings = 0;
    int polls = 0;
    g_timeout_add(5, ClickOKOnceDrawn, &polls);
    DialogItemIndex item = 0;
    EXPECT_EQ(RunStandardAlert(alert, NewModalFilterUPP(ClaimDrawingsAsItemTwo), &item), noErr);
    g_source_remove_by_user_data(&polls);
    EXPECT_GT(gDrawings, 0);
    EXPECT_EQ(item, kAlertStdAlertOKButton);
    EXPECT_EQ(ShownAlert(), nullptr);
}

// Dismisses the alert with item 1 at its first drawing, before its icons
// come, keeping the window to look at afterwards.
GtkWidget *gDismissedAtOnce = nullptr;
Boolean DismissAtFirstDrawing(DialogRef, EventRecord *event, DialogItemIndex *itemHit) {
    if (event->what != updateEvt) return false;
    if (gDismissedAtOnce == nullptr) gDismissedAtOnce = GTK_WIDGET(g_object_ref(ShownAlert()));
    *itemHit = kAlertStdAlertOKButton;
    return true;
}

// Icons that had not come when their alert went never come to it: the next
// alert's loop runs nothing left over for the window that is gone.
TEST(StandardAlert, AnAlertDismissedAtOnceLeavesNothingBehind) {
    DialogRef first = nullptr;
    ASSERT_EQ(CreateStandardAlert(kAlertCautionAlert, CFSTR("first"), CFSTR("e"), nullptr, &first), noErr);
    DialogItemIndex item = 0;
    EXPECT_EQ(RunStandardAlert(first, NewModalFilterUPP(DismissAtFirstDrawing), &item), noErr);
    EXPECT_EQ(item, kAlertStdAlertOKButton);
    ASSERT_NE(gDismissedAtOnce, nullptr);

    DialogRef second = nullptr;
    ASSERT_EQ(CreateStandardAlert(kAlertCautionAlert, CFSTR("second"), CFSTR("e"), nullptr, &second), noErr);
    gDrawings = 0;
    int polls = 0;
    g_timeout_add(5, ClickOKOnceDrawn, &polls);
    EXPECT_EQ(RunStandardAlert(second, NewModalFilterUPP(ClaimDrawingsAsItemTwo), &item), noErr);
    g_source_remove_by_user_data(&polls);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(gtk_window_get_icon_name(GTK_WINDOW(gDismissedAtOnce)), nullptr);
    g_object_unref(gDismissedAtOnce);
    gDismissedAtOnce = nullptr;
}

}  // namespace
