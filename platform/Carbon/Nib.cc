// Nib services: a nib is a GtkBuilder file in the bundle's Resources folder.
// The file is read and checked when the nib is opened; an object is built
// only when it is asked for, and with it only what it holds.
#include "CarbonApp.h"
#include "NibText.h"

#include <cerrno>
#include <vector>

struct OpaqueIBNibRef {
    std::string text;
};

namespace {

// A menu model with the same entries as a GtkMenuBar or GtkMenu, so a menu
// bar drawn as widgets can still be the application's menu bar. Separators
// become section breaks; items keep their action, if they have one.
GMenuModel *CreateMenuModelFromShell(GtkMenuShell *shell) {
    std::vector<GMenu *> sections{g_menu_new()};
    GList *children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList *l = children; l != nullptr; l = l->next) {
        GtkWidget *child = GTK_WIDGET(l->data);
        if (GTK_IS_SEPARATOR_MENU_ITEM(child)) {
            if (g_menu_model_get_n_items(G_MENU_MODEL(sections.back())) > 0) sections.push_back(g_menu_new());
            continue;
        }
        if (!GTK_IS_MENU_ITEM(child)) continue;
        GtkMenuItem *item = GTK_MENU_ITEM(child);
        const gchar *label = gtk_menu_item_get_label(item);
        GtkWidget *submenu = gtk_menu_item_get_submenu(item);
        if (submenu != nullptr && GTK_IS_MENU_SHELL(submenu)) {
            GMenuModel *model = CreateMenuModelFromShell(GTK_MENU_SHELL(submenu));
            g_menu_append_submenu(sections.back(), label, model);
            g_object_unref(model);
        } else {
            g_menu_append(sections.back(), label, gtk_actionable_get_action_name(GTK_ACTIONABLE(item)));
        }
    }
    g_list_free(children);
    if (sections.size() > 1 && g_menu_model_get_n_items(G_MENU_MODEL(sections.back())) == 0) {
        g_object_unref(sections.back());
        sections.pop_back();
    }
    if (sections.size() == 1) return G_MENU_MODEL(sections[0]);
    GMenu *menu = g_menu_new();
    for (GMenu *section : sections) {
        g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
        g_object_unref(section);
    }
    return G_MENU_MODEL(menu);
}

// Whether the element can make a menu bar, told before anything is built:
// building another object would already show a window or run its code.
OSStatus MenuBarElementStatus(GtkBuilder *builder, const NibElement &element) {
    // Menus written as menus are GMenu models.
    if (element.name == "menu" || element.name == "submenu" || element.name == "section") return noErr;
    if (element.name != "object") return kIBCarbonRuntimeObjectNotOfRequestedType;
    GType type = gtk_builder_get_type_from_name(builder, element.className.c_str());
    if (type == G_TYPE_INVALID) return kIBCarbonRuntimeCantReadNibFile;  // GtkBuilder would refuse it
    if (g_type_is_a(type, GTK_TYPE_MENU_BAR) || g_type_is_a(type, G_TYPE_MENU_MODEL)) return noErr;
    return kIBCarbonRuntimeObjectNotOfRequestedType;
}

}  // namespace

extern "C" {

OSStatus CreateNibReferenceWithCFBundle(CFBundleRef inBundle, CFStringRef inNibName, IBNibRef *outNibRef) {
    if (outNibRef == nullptr) return paramErr;
    *outNibRef = nullptr;
    if (inBundle == nullptr || inNibName == nullptr) return paramErr;
    std::string name = CarbonText(inNibName);
    // A nib name is a file name in Resources, never a path out of it.
    if (name.empty() || name.find('/') != std::string::npos) return kIBCarbonRuntimeCantFindNibFile;
    OSStatus status = CarbonStart();
    if (status != noErr) return status;

    CFStringRef fileName = CFStringCreateWithCString(nullptr, (name + ".ui").c_str(), kCFStringEncodingUTF8);
    int error = 0;
    CFDataRef data = fileName != nullptr ? _CFBundleCopyResourceFileData(inBundle, fileName, &error) : nullptr;
    if (fileName != nullptr) CFRelease(fileName);
    if (data == nullptr) {
        return error == ENOENT || error == ENOTDIR ? kIBCarbonRuntimeCantFindNibFile : kIBCarbonRuntimeCantReadNibFile;
    }
    std::string text(reinterpret_cast<const char *>(CFDataGetBytePtr(data)), static_cast<size_t>(CFDataGetLength(data)));
    CFRelease(data);
    if (!IsUsableNibText(text)) return kIBCarbonRuntimeCantReadNibFile;
    *outNibRef = new OpaqueIBNibRef{std::move(text)};
    return noErr;
}

OSStatus CreateNibReference(CFStringRef inNibName, IBNibRef *outNibRef) {
    if (outNibRef == nullptr) return paramErr;
    *outNibRef = nullptr;
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (bundle == nullptr) return kCarbonNoMainBundleErr;
    return CreateNibReferenceWithCFBundle(bundle, inNibName, outNibRef);
}

OSStatus SetMenuBarFromNib(IBNibRef inNibRef, CFStringRef inName) {
    if (inNibRef == nullptr || inName == nullptr) return paramErr;
    std::string name = CarbonText(inName);
    NibElement element;
    if (!ExtractNibElement(inNibRef->text, name, &element)) return kIBCarbonRuntimeCantFindObject;
    GtkBuilder *builder = gtk_builder_new();
    OSStatus status = MenuBarElementStatus(builder, element);
    GObject *object = nullptr;
    if (status == noErr) {
        // Only the element and what it holds: GTK 3 builds no menu asked
        // for by id alone, and nothing else in the file may be built.
        GError *error = nullptr;
        if (!gtk_builder_add_from_string(builder, element.nib.data(), element.nib.size(), &error)) {
            g_clear_error(&error);
            status = kIBCarbonRuntimeCantReadNibFile;
        } else if ((object = gtk_builder_get_object(builder, name.c_str())) == nullptr) {
            status = kIBCarbonRuntimeCantFindObject;
        }
    }
    GMenuModel *menuBar = nullptr;
    if (object != nullptr && G_IS_MENU_MODEL(object)) {
        menuBar = G_MENU_MODEL(g_object_ref(object));
    } else if (object != nullptr && GTK_IS_MENU_BAR(object)) {
        menuBar = CreateMenuModelFromShell(GTK_MENU_SHELL(object));
    } else if (status == noErr) {
        status = kIBCarbonRuntimeObjectNotOfRequestedType;
    }
    g_object_unref(builder);
    if (menuBar == nullptr) return status;
    // The application keeps its own reference, so the menu bar outlives the nib.
    CarbonSetMenuBar(menuBar);
    g_object_unref(menuBar);
    return noErr;
}

void DisposeNibReference(IBNibRef inNibRef) { delete inNibRef; }

}  // extern "C"
