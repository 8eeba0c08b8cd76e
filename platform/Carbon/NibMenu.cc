#include "NibMenu.h"

#include <glib/gi18n.h>

namespace {

const char *DomainOf(const NibNode &node, const char *around) {
    auto own = node.attributes.find("domain");
    return own != node.attributes.end() ? own->second.c_str() : around;
}

// An <attribute>'s value: a string, or of its type (checked by the parse).
GVariant *AttributeValue(const NibNode &attribute, const char *domain) {
    auto type = attribute.attributes.find("type");
    if (type != attribute.attributes.end()) {
        GVariantType *parsed = g_variant_type_new(type->second.c_str());
        GVariant *value = g_variant_parse(parsed, attribute.text.c_str(), nullptr, nullptr, nullptr);
        g_variant_type_free(parsed);
        return value;
    }
    const char *text = attribute.text.c_str();
    auto translatable = attribute.attributes.find("translatable");
    if (translatable != attribute.attributes.end() &&
        (translatable->second == "yes" || translatable->second == "true" || translatable->second == "1")) {
        auto context = attribute.attributes.find("context");
        text = context != attribute.attributes.end() ? g_dpgettext2(domain, context->second.c_str(), text)
                                                     : g_dgettext(domain, text);
    }
    return g_variant_new_string(text);
}

// The attributes and links an element gives the item that holds it.
void SetItemParts(GMenuItem *item, const NibNode &node, const char *domain) {
    for (const NibNode &child : node.children) {
        if (child.element == "attribute") {
            // A parsed value comes owned, a string floating: held alike and
            // released once the item has taken its own reference.
            GVariant *value = AttributeValue(child, domain);
            if (value == nullptr) continue;
            g_variant_ref_sink(value);
            g_menu_item_set_attribute_value(item, child.attributes.at("name").c_str(), value);
            g_variant_unref(value);
        } else if (child.element == "link") {
            GMenuModel *linked = CreateNibMenuModel(child, domain);
            g_menu_item_set_link(item, child.attributes.at("name").c_str(), linked);
            g_object_unref(linked);
        }
    }
}

}  // namespace

GMenuModel *CreateNibMenuModel(const NibNode &menu, const char *around) {
    const char *domain = DomainOf(menu, around);
    GMenu *model = g_menu_new();
    for (const NibNode &child : menu.children) {
        GMenuItem *item = nullptr;
        if (child.element == "item") {
            item = g_menu_item_new(nullptr, nullptr);
        } else if (child.element == "section" || child.element == "submenu") {
            GMenuModel *inner = CreateNibMenuModel(child, domain);
            item = child.element == "section" ? g_menu_item_new_section(nullptr, inner)
                                              : g_menu_item_new_submenu(nullptr, inner);
            g_object_unref(inner);
        } else {
            continue;  // an <attribute> or <link> of the item this menu is part of
        }
        SetItemParts(item, child, DomainOf(child, domain));
        g_menu_append_item(model, item);
        g_object_unref(item);
    }
    return G_MENU_MODEL(model);
}
