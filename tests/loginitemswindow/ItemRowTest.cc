// The row widget follows its item: a reload that brings a new icon, an
// on/off switch or an editable command shows it in the row already there,
// and an icon name the theme lacks draws as the fallback, not a broken
// image, in a row and in the application chooser. Run on a private X
// display.
#include "AppChooser.h"
#include "ItemRow.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

void Ignore(LiItemObject *, bool) {}
void IgnoreItem(LiItemObject *) {}
const RowActions kActions = {Ignore, Ignore, IgnoreItem, IgnoreItem, IgnoreItem, false};

void Collect(GtkWidget *widget, std::vector<GtkWidget *> *all) {
    all->push_back(widget);
    if (GTK_IS_CONTAINER(widget)) {
        GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList *at = children; at != nullptr; at = at->next) Collect(GTK_WIDGET(at->data), all);
        g_list_free(children);
    }
}

// The row's control marked part, visible in the row; nullptr when it has
// none or it is hidden.
GtkWidget *Shown(GtkWidget *row, const char *part) {
    std::vector<GtkWidget *> all;
    Collect(row, &all);
    for (GtkWidget *widget : all) {
        const char *mark = static_cast<const char *>(g_object_get_data(G_OBJECT(widget), "part"));
        if (mark != nullptr && std::string(mark) == part && gtk_widget_is_visible(widget)) return widget;
    }
    return nullptr;
}

// What an image shows: the icon name drawn, "picture" for an image read
// from a file, "gicon" for an icon the theme has.
std::string ImageShows(GtkWidget *image) {
    switch (gtk_image_get_storage_type(GTK_IMAGE(image))) {
        case GTK_IMAGE_SURFACE:
            return "picture";
        case GTK_IMAGE_GICON:
            return "gicon";
        default: {
            const gchar *name = nullptr;
            gtk_image_get_icon_name(GTK_IMAGE(image), &name, nullptr);
            return name != nullptr ? name : "";
        }
    }
}

// What the row's icon shows.
std::string IconOf(GtkWidget *row) {
    std::vector<GtkWidget *> all;
    Collect(row, &all);
    for (GtkWidget *widget : all) {
        if (!GTK_IS_IMAGE(widget) || !gtk_widget_is_visible(widget)) continue;
        // A button's own image is not the item's icon.
        if (gtk_widget_get_ancestor(widget, GTK_TYPE_BUTTON) != nullptr) continue;
        return ImageShows(widget);
    }
    return "(none)";
}

class ItemRowTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

    void SetUp() override {
        char folder[] = "/tmp/item-row-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        picture_ = folder_ + "/icon.png";
        GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
        gdk_pixbuf_fill(pixbuf, 0xff0000ff);
        ASSERT_TRUE(gdk_pixbuf_save(pixbuf, picture_.c_str(), "png", nullptr, nullptr));
        g_object_unref(pixbuf);
    }
    void TearDown() override {
        unlink(picture_.c_str());
        rmdir(folder_.c_str());
    }

    std::string folder_, picture_;
};

ShownItem Autostart() {
    ShownItem item;
    item.source = ItemSource::kAutostart;
    item.path = "/home/u/.config/autostart/sync.desktop";
    item.name = "Sync";
    item.starts = true;
    return item;
}

TEST_F(ItemRowTest, AReloadChangesTheRowInPlace) {
    const struct {
        const char *what;
        void (*before)(ShownItem *, const std::string &picture);
        void (*after)(ShownItem *, const std::string &picture);
        const char *part;  // the control that comes or goes; nullptr: the icon
        std::string iconBefore, iconAfter;
    } cases[] = {
        {"no icon, then a picture", [](ShownItem *, const std::string &) {},
         [](ShownItem *i, const std::string &p) { i->icon = p; }, nullptr, "system-run", "picture"},
        {"a picture, then an icon name the theme lacks", [](ShownItem *i, const std::string &p) { i->icon = p; },
         [](ShownItem *i, const std::string &) { i->icon = "no-such-icon"; }, nullptr, "picture", "system-run"},
        {"an unreadable picture", [](ShownItem *, const std::string &) {},
         [](ShownItem *i, const std::string &p) { i->icon = p + ".gone"; }, nullptr, "system-run", "system-run"},
        {"the switch comes", [](ShownItem *, const std::string &) {},
         [](ShownItem *i, const std::string &) { i->canTurnOff = true; }, "onoff", "", ""},
        {"the switch goes", [](ShownItem *i, const std::string &) { i->canTurnOff = true; },
         [](ShownItem *i, const std::string &) { i->canTurnOff = false; }, "onoff", "", ""},
        {"Edit comes", [](ShownItem *, const std::string &) {},
         [](ShownItem *i, const std::string &) { i->editable = true; }, "edit", "", ""},
        {"Edit goes", [](ShownItem *i, const std::string &) { i->editable = true; },
         [](ShownItem *i, const std::string &) { i->editable = false; }, "edit", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ShownItem item = Autostart();
        c.before(&item, picture_);
        LiItemObject *object = ItemObjectNew(item);
        GtkWidget *row = g_object_ref_sink(ItemRowNew(object, &kActions));
        bool hadPart = c.part != nullptr && Shown(row, c.part) != nullptr;
        if (c.part == nullptr) {
            EXPECT_EQ(IconOf(row), c.iconBefore);
        }
        c.after(&item, picture_);
        SetItem(object, item);
        if (c.part == nullptr) {
            EXPECT_EQ(IconOf(row), c.iconAfter);
        } else {
            EXPECT_NE(Shown(row, c.part) != nullptr, hadPart);
        }
        gtk_widget_destroy(row);
        g_object_unref(row);
        g_object_unref(object);
    }
}

// Your own item with an icon name the theme does not have: the fallback for
// a program, as for one with no icon at all.
TEST_F(ItemRowTest, AMissingIconNameDrawsTheFallback) {
    for (const char *icon : {"no-such-icon", ""}) {
        SCOPED_TRACE(icon);
        ShownItem item;
        item.source = ItemSource::kOwnList;
        item.path = "/opt/tool";
        item.name = "tool";
        item.icon = icon;
        LiItemObject *object = ItemObjectNew(item);
        GtkWidget *row = g_object_ref_sink(ItemRowNew(object, &kActions));
        EXPECT_EQ(IconOf(row), "application-x-executable");
        gtk_widget_destroy(row);
        g_object_unref(row);
        g_object_unref(object);
    }
}

// The application chooser's icons: one the theme lacks (a desktop entry's
// Icon=no-such-icon) or none is the fallback, one it has is drawn.
TEST_F(ItemRowTest, TheChooserDrawsTheFallbackForAMissingIcon) {
    GFile *file = g_file_new_for_path(picture_.c_str());
    GIcon *picture = g_file_icon_new(file);
    g_object_unref(file);
    GIcon *missing = g_themed_icon_new("no-such-icon");
    const struct {
        const char *what;
        GIcon *icon;
        const char *shows;
    } cases[] = {
        {"a name the theme lacks", missing, "application-x-executable"},
        {"no icon", nullptr, "application-x-executable"},
        {"an image file", picture, "gicon"},
    };
    for (const auto &c : cases) {
        GtkWidget *image = g_object_ref_sink(ApplicationIconNew(c.icon));
        EXPECT_EQ(ImageShows(image), c.shows) << c.what;
        g_object_unref(image);
    }
    g_object_unref(missing);
    g_object_unref(picture);
}

}  // namespace
