#include "ItemsModel.h"

#include <map>
#include <string>

namespace {

// The key of the object at position in store, with the number of earlier
// objects of the same key: a list may hold one path twice.
std::string KeyAt(GListModel *store, guint position) {
    auto *object = LI_ITEM_OBJECT(g_list_model_get_item(store, position));
    std::string key = ItemKey(ItemOf(object));
    g_object_unref(object);
    return key;
}

// One section: walks the store and the fresh items together; an object
// whose key comes later in fresh stays for it, one whose key is not
// wanted any more is removed, and a fresh item not at hand is inserted.
void ApplySection(GListStore *store, const std::vector<const ShownItem *> &fresh) {
    GListModel *model = G_LIST_MODEL(store);
    std::map<std::string, int> wanted;  // keys of fresh[j..] not yet met, with their counts
    for (const ShownItem *item : fresh) wanted[ItemKey(*item)]++;
    guint position = 0;
    size_t j = 0;
    while (j < fresh.size()) {
        if (position >= g_list_model_get_n_items(model)) {
            // The rest is new (a first fill, or items added at the end):
            // one splice, so the list box makes their rows in one go.
            std::vector<gpointer> objects;
            for (; j < fresh.size(); j++) objects.push_back(ItemObjectNew(*fresh[j]));
            g_list_store_splice(store, position, 0, objects.data(), static_cast<guint>(objects.size()));
            for (gpointer object : objects) g_object_unref(object);
            return;
        }
        std::string key = ItemKey(*fresh[j]);
        std::string shown = KeyAt(model, position);
        if (shown == key) {
            auto *object = LI_ITEM_OBJECT(g_list_model_get_item(model, position));
            SetItem(object, *fresh[j]);
            g_object_unref(object);
            wanted[key]--;
            position++;
            j++;
            continue;
        }
        auto found = wanted.find(shown);
        if (found == wanted.end() || found->second == 0) {
            g_list_store_remove(store, position);
            continue;
        }
        LiItemObject *object = ItemObjectNew(*fresh[j]);
        g_list_store_insert(store, position, object);
        g_object_unref(object);
        wanted[key]--;
        position++;
        j++;
    }
    guint left = g_list_model_get_n_items(model) - position;
    if (left > 0) g_list_store_splice(store, position, left, nullptr, 0);
}

}  // namespace

ItemsModel ItemsModelNew() {
    return {g_list_store_new(LI_TYPE_ITEM_OBJECT), g_list_store_new(LI_TYPE_ITEM_OBJECT),
            g_list_store_new(LI_TYPE_ITEM_OBJECT)};
}

GListStore *StoreOf(const ItemsModel &model, ItemSource source) {
    switch (source) {
        case ItemSource::kAllUsersList: return model.allUsers;
        case ItemSource::kOwnList: return model.own;
        case ItemSource::kAutostart: break;
    }
    return model.autostart;
}

void ApplyItems(const ItemsModel &model, const std::vector<ShownItem> &fresh) {
    for (ItemSource source : {ItemSource::kAllUsersList, ItemSource::kOwnList, ItemSource::kAutostart}) {
        std::vector<const ShownItem *> section;
        for (const ShownItem &item : fresh) {
            if (item.source == source) section.push_back(&item);
        }
        ApplySection(StoreOf(model, source), section);
    }
}

LiItemObject *FindItem(const ItemsModel &model, ItemSource source, const std::string &key) {
    GListModel *store = G_LIST_MODEL(StoreOf(model, source));
    for (guint i = 0; i < g_list_model_get_n_items(store); i++) {
        auto *object = LI_ITEM_OBJECT(g_list_model_get_item(store, i));
        g_object_unref(object);  // the store keeps it
        if (ItemKey(ItemOf(object)) == key) return object;
    }
    return nullptr;
}
