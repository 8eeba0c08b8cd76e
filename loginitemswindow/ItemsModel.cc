#include "ItemsModel.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

std::string KeyAt(GListModel *store, guint position) {
    auto *object = LI_ITEM_OBJECT(g_list_model_get_item(store, position));
    std::string key = ItemKey(ItemOf(object));
    g_object_unref(object);
    return key;
}

void Update(GListModel *store, guint position, const ShownItem &item) {
    auto *object = LI_ITEM_OBJECT(g_list_model_get_item(store, position));
    SetItem(object, item);
    g_object_unref(object);
}

// One section: the objects at its start and at its end whose keys run as
// the fresh items' do stay (updated in place when they show something
// else); those between are replaced by the fresh ones between, in one
// splice. A removal, an insertion or an append each touch one place only,
// a list holding one path many times included.
// At most *budget new objects are made, and *budget is lessened by those;
// false when some were left for a later call.
bool ApplySection(GListStore *store, const std::vector<const ShownItem *> &fresh, size_t *budget) {
    GListModel *model = G_LIST_MODEL(store);
    const guint shown = g_list_model_get_n_items(model);
    const guint wanted = static_cast<guint>(fresh.size());
    guint head = 0;
    while (head < shown && head < wanted && KeyAt(model, head) == ItemKey(*fresh[head])) head++;
    guint tail = 0;
    while (tail < shown - head && tail < wanted - head &&
           KeyAt(model, shown - 1 - tail) == ItemKey(*fresh[wanted - 1 - tail])) {
        tail++;
    }
    for (guint i = 0; i < head; i++) Update(model, i, *fresh[i]);
    for (guint i = 0; i < tail; i++) Update(model, shown - 1 - i, *fresh[wanted - 1 - i]);
    const guint removed = shown - head - tail, wantedNew = wanted - head - tail;
    // The first of the new ones now, the rest after them on a later call
    // (the next call's head then runs past them).
    const guint added = static_cast<guint>(std::min<size_t>(wantedNew, *budget));
    *budget -= added;
    if (removed == 0 && added == 0) return wantedNew == 0;
    std::vector<gpointer> objects;
    for (guint i = head; i < head + added; i++) objects.push_back(ItemObjectNew(*fresh[i]));
    g_list_store_splice(store, head, removed, objects.data(), added);
    for (gpointer object : objects) g_object_unref(object);
    return added == wantedNew;
}

}  // namespace

ItemsModel ItemsModelNew() {
    return {g_list_store_new(LI_TYPE_ITEM_OBJECT), g_list_store_new(LI_TYPE_ITEM_OBJECT),
            g_list_store_new(LI_TYPE_ITEM_OBJECT)};
}

void ApplyItems(const ItemsModel &model, const std::vector<ShownItem> &fresh) {
    // With no limit it always finishes.
    static_cast<void>(ApplyItemsUpTo(model, fresh, SIZE_MAX));
}

bool ApplyItemsUpTo(const ItemsModel &model, const std::vector<ShownItem> &fresh, size_t maxNew) {
    bool done = true;
    for (ItemSource source : {ItemSource::kAllUsersList, ItemSource::kOwnList, ItemSource::kAutostart}) {
        std::vector<const ShownItem *> section;
        for (const ShownItem &item : fresh) {
            if (item.source == source) section.push_back(&item);
        }
        done = ApplySection(source == ItemSource::kAllUsersList ? model.allUsers
                            : source == ItemSource::kOwnList   ? model.own
                                                               : model.autostart,
                            section, &maxNew) && done;
    }
    return done;
}
