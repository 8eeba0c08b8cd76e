// The window's model: a reload brought into the stores touches only the
// rows whose items changed, as the list box sees it through items-changed.
#include "ItemsModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One items-changed emission. The position counts rows in the store as it stood when that signal
// fired, so a later splice in a recorded sequence is already shifted by the ones before it.
struct Splice {
    guint position, removed, added;
    bool operator==(const Splice &other) const {
        return position == other.position && removed == other.removed && added == other.added;
    }
};

// gtest picks this up when a comparison of splices fails; without it the failure would show the
// struct as raw bytes.
std::ostream &operator<<(std::ostream &out, const Splice &s) {
    return out << "{" << s.position << ", -" << s.removed << ", +" << s.added << "}";
}

std::vector<ShownItem> Own(const std::vector<std::string> &paths) {
    std::vector<ShownItem> items;
    for (const std::string &path : paths) {
        ShownItem item;
        item.source = ItemSource::kOwnList;
        // Read before the push, so the size is this item's own position. The same path therefore
        // gets a different index once something above it is gone: /c is 2 in {/a, /b, /c} but 1 in
        // {/b, /c}.
        item.index = static_cast<CFIndex>(items.size());
        item.path = path;
        item.name = path;
        items.push_back(item);
    }
    return items;
}

std::vector<std::string> Paths(GListStore *store) {
    std::vector<std::string> paths;
    for (guint i = 0; i < g_list_model_get_n_items(G_LIST_MODEL(store)); i++) {
        auto *object = LI_ITEM_OBJECT(g_list_model_get_item(G_LIST_MODEL(store), i));
        // The path is copied out before the unref below, which gives back the reference that
        // g_list_model_get_item handed over.
        paths.push_back(ItemOf(object).path);
        g_object_unref(object);
    }
    return paths;
}

// The splices are the exact signals expected, in order; an empty list means the reload must emit
// none. Where equal paths leave open which row went, the case fixes the choice: /a /e /e /e /b
// losing one /e must drop the last of the three, at position 3.
struct Case {
    const char *name;
    std::vector<std::string> before, after;
    std::vector<Splice> splices;
};

class ItemsModelTest : public testing::TestWithParam<Case> {};

TEST_P(ItemsModelTest, OnlyTheChangedRowsAreSpliced) {
    const Case &c = GetParam();
    ItemsModel model = ItemsModelNew();
    // Filled before the handler is connected, so the splices of this first fill are not recorded.
    ApplyItems(model, Own(c.before));
    std::vector<Splice> splices;
    // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK needs. Such
    // a lambda cannot capture, so the vector travels as the user data.
    gulong handler = g_signal_connect(model.own, "items-changed", G_CALLBACK(+[](GListModel *, guint position,
                                                                                guint removed, guint added,
                                                                                gpointer out) {
        static_cast<std::vector<Splice> *>(out)->push_back({position, removed, added});
    }), &splices);
    ApplyItems(model, Own(c.after));
    g_signal_handler_disconnect(model.own, handler);
    EXPECT_EQ(Paths(model.own), c.after);
    // The right paths alone would not prove much: a store emptied and refilled would hold them
    // too. Only the recorded signals tell that apart from a small splice.
    EXPECT_EQ(splices, c.splices);
    for (GListStore *store : {model.allUsers, model.own, model.autostart}) g_object_unref(store);
}

// /e is listed again and again, as a list may hold one path many times.
INSTANTIATE_TEST_SUITE_P(
    Reloads, ItemsModelTest,
    testing::Values(
        Case{"nothing_changed", {"/a", "/b", "/c"}, {"/a", "/b", "/c"}, {}},
        Case{"first_removed", {"/a", "/b", "/c"}, {"/b", "/c"}, {{0, 1, 0}}},
        Case{"middle_removed", {"/a", "/b", "/c"}, {"/a", "/c"}, {{1, 1, 0}}},
        Case{"last_removed", {"/a", "/b", "/c"}, {"/a", "/b"}, {{2, 1, 0}}},
        Case{"appended", {"/a", "/b"}, {"/a", "/b", "/c"}, {{2, 0, 1}}},
        Case{"put_back_in_place", {"/a", "/c"}, {"/a", "/b", "/c"}, {{1, 0, 1}}},
        Case{"first_fill", {}, {"/a", "/b", "/c"}, {{0, 0, 3}}},
        Case{"emptied", {"/a", "/b"}, {}, {{0, 2, 0}}},
        Case{"a_repeated_path_removed_first", {"/e", "/a", "/e", "/b", "/e"}, {"/a", "/e", "/b", "/e"}, {{0, 1, 0}}},
        Case{"a_repeated_path_removed_between", {"/a", "/e", "/e", "/e", "/b"}, {"/a", "/e", "/e", "/b"},
             {{3, 1, 0}}},
        Case{"one_replaced", {"/a", "/b", "/c"}, {"/a", "/x", "/c"}, {{1, 1, 1}}}),
    [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// A row whose item shows something new is told so, and only that row; an
// index that moved (a removal above) is not news to a row.
TEST(ItemsModelChangeTest, OnlyAnItemThatShowsSomethingNewIsChanged) {
    ItemsModel model = ItemsModelNew();
    ApplyItems(model, Own({"/a", "/b", "/c"}));
    std::vector<std::string> changed;
    std::vector<gulong> handlers;
    for (guint i = 0; i < 3; i++) {
        auto *object = LI_ITEM_OBJECT(g_list_model_get_item(G_LIST_MODEL(model.own), i));
        // Connected to the item object itself, not to the store. A reload that put a new object in
        // place of /c would leave this handler silent and fail the test.
        handlers.push_back(g_signal_connect(object, "changed", G_CALLBACK(+[](LiItemObject *o, gpointer out) {
            static_cast<std::vector<std::string> *>(out)->push_back(ItemOf(o).path);
        }), &changed));
        g_object_unref(object);
    }
    // Both remaining items move up by one index, but only /c also gets a new turnedOff. A /b among
    // the changed paths would mean that the index was taken for news.
    std::vector<ShownItem> fresh = Own({"/b", "/c"});
    fresh[1].turnedOff = true;
    ApplyItems(model, fresh);
    EXPECT_EQ(changed, std::vector<std::string>{"/c"});
    for (GListStore *store : {model.allUsers, model.own, model.autostart}) g_object_unref(store);
}

// A long list shown a slice at a time: each slice only adds, the rows
// already shown stay, and the whole comes out in order, the sections after
// your list included.
TEST(ItemsModelFillTest, ASliceAtATimeAppendsInOrder) {
    std::vector<std::string> paths;
    for (int i = 0; i < 30; i++) paths.push_back("/item" + std::to_string(i));
    std::vector<ShownItem> all = Own(paths);
    for (const char *path : {"/x.desktop", "/y.desktop"}) {
        ShownItem entry;
        entry.source = ItemSource::kAutostart;
        entry.path = entry.name = path;
        all.push_back(entry);
    }
    ItemsModel model = ItemsModelNew();
    std::vector<Splice> splices;
    // Both stores report into one vector, which keeps the order across them; a position counts
    // within its own store.
    for (GListStore *store : {model.own, model.autostart}) {
        g_signal_connect(store, "items-changed", G_CALLBACK(+[](GListModel *, guint position, guint removed,
                                                                 guint added, gpointer out) {
            static_cast<std::vector<Splice> *>(out)->push_back({position, removed, added});
        }), &splices);
    }
    std::vector<bool> done;
    // There are 32 items, 30 of your own and 2 autostart entries. The first three slices bring in
    // 16 + 8 + 7 = 31, so only the fourth call finishes and returns true.
    for (size_t slice : {16u, 8u, 7u, 8u}) done.push_back(ApplyItemsUpTo(model, all, slice));
    EXPECT_EQ(done, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(Paths(model.own), paths);
    EXPECT_EQ(Paths(model.autostart), (std::vector<std::string>{"/x.desktop", "/y.desktop"}));
    // The slice of 7 crosses from one store into the next: 6 rows complete your list at position
    // 24, and the seventh is the first autostart row. The last call has just one row left to add.
    EXPECT_EQ(splices, (std::vector<Splice>{{0, 0, 16}, {16, 0, 8}, {24, 0, 6}, {0, 0, 1}, {1, 0, 1}}));
    // A reload that brings many rows at once between old ones (another
    // program added them) comes a slice at a time too, in order, the rows
    // around them kept.
    std::vector<ShownItem> more = Own({"/item0", "/n1", "/n2", "/n3", "/item1"});
    splices.clear();
    ItemsModel small = ItemsModelNew();
    ApplyItems(small, Own({"/item0", "/item1"}));
    g_signal_connect(small.own, "items-changed", G_CALLBACK(+[](GListModel *, guint position, guint removed,
                                                                 guint added, gpointer out) {
        static_cast<std::vector<Splice> *>(out)->push_back({position, removed, added});
    }), &splices);
    // The limit counts rows added, not rows kept: /item0 uses up none of the 2, so /n1 and /n2
    // both go in. /item1 stays shown although /n3 before it is still to come.
    EXPECT_FALSE(ApplyItemsUpTo(small, more, 2));
    EXPECT_EQ(Paths(small.own), (std::vector<std::string>{"/item0", "/n1", "/n2", "/item1"}));
    EXPECT_TRUE(ApplyItemsUpTo(small, more, 2));
    EXPECT_EQ(Paths(small.own), (std::vector<std::string>{"/item0", "/n1", "/n2", "/n3", "/item1"}));
    EXPECT_EQ(splices, (std::vector<Splice>{{1, 0, 2}, {3, 0, 1}}));
    for (GListStore *store : {small.allUsers, small.own, small.autostart}) g_object_unref(store);
    for (GListStore *store : {model.allUsers, model.own, model.autostart}) g_object_unref(store);
}

}  // namespace
