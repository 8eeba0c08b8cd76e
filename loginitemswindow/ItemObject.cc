#include "ItemObject.h"

struct _LiItemObject {
    GObject parent;
    ShownItem *item;
    bool busy;
    bool asked;
};

G_DEFINE_TYPE(LiItemObject, li_item_object, G_TYPE_OBJECT)

namespace {

guint gChanged;

void Finalize(GObject *object) {
    delete LI_ITEM_OBJECT(object)->item;
    G_OBJECT_CLASS(li_item_object_parent_class)->finalize(object);
}

}  // namespace

static void li_item_object_class_init(LiItemObjectClass *klass) {
    G_OBJECT_CLASS(klass)->finalize = Finalize;
    gChanged = g_signal_new("changed", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
                            G_TYPE_NONE, 0);
}

static void li_item_object_init(LiItemObject *self) {
    self->item = nullptr;
    self->busy = false;
    self->asked = false;
}

LiItemObject *ItemObjectNew(const ShownItem &item) {
    auto *object = LI_ITEM_OBJECT(g_object_new(LI_TYPE_ITEM_OBJECT, nullptr));
    object->item = new ShownItem(item);
    return object;
}

const ShownItem &ItemOf(LiItemObject *object) { return *object->item; }

void SetItem(LiItemObject *object, const ShownItem &item) {
    bool same = SameShown(*object->item, item);
    *object->item = item;
    if (same && !object->asked) return;
    object->asked = false;
    g_signal_emit(object, gChanged, 0);
}

void SetBusy(LiItemObject *object, bool busy) {
    if (object->busy == busy) return;
    object->busy = busy;
    g_signal_emit(object, gChanged, 0);
}

bool IsBusy(LiItemObject *object) { return object->busy; }

void MarkAsked(LiItemObject *object) { object->asked = true; }

std::string ItemKey(const ShownItem &item) {
    return std::to_string(static_cast<int>(item.source)) + ":" + item.path;
}

bool SameShown(const ShownItem &a, const ShownItem &b) {
    return a.source == b.source && a.path == b.path && a.name == b.name && a.icon == b.icon &&
           a.hide == b.hide && a.starts == b.starts && a.state == b.state && a.reason == b.reason &&
           a.detail == b.detail && a.once == b.once && a.turnedOff == b.turnedOff && a.canTurnOff == b.canTurnOff &&
           a.delay == b.delay && a.editable == b.editable;
}
