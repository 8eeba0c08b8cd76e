// Nib services: a nib is a GtkBuilder file in the bundle's Resources folder.
#include "CarbonApp.h"

#include <vector>

struct OpaqueIBNibRef {
    GtkBuilder *builder;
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

    CFURLRef url = CFBundleCopyResourcesDirectoryURL(inBundle);
    CFStringRef folder = url != nullptr ? CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle) : nullptr;
    std::string path = CarbonText(folder) + "/" + name + ".ui";
    if (folder != nullptr) CFRelease(folder);
    if (url != nullptr) CFRelease(url);
    if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) return kIBCarbonRuntimeCantFindNibFile;

    GtkBuilder *builder = gtk_builder_new();
    GError *error = nullptr;
    if (!gtk_builder_add_from_file(builder, path.c_str(), &error)) {
        g_clear_error(&error);
        g_object_unref(builder);
        return kIBCarbonRuntimeCantReadNibFile;
    }
    *outNibRef = new OpaqueIBNibRef{builder};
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
    GObject *object = gtk_builder_get_object(inNibRef->builder, CarbonText(inName).c_str());
    if (object == nullptr) return kIBCarbonRuntimeCantFindObject;
    GMenuModel *menuBar;
    if (G_IS_MENU_MODEL(object)) {
        menuBar = G_MENU_MODEL(g_object_ref(object));
    } else if (GTK_IS_MENU_BAR(object)) {
        menuBar = CreateMenuModelFromShell(GTK_MENU_SHELL(object));
    } else {
        return kIBCarbonRuntimeObjectNotOfRequestedType;
    }
    // The application keeps its own reference, so the menu bar outlives the nib.
    gtk_application_set_menubar(CarbonApplication(), menuBar);
    g_object_unref(menuBar);
    return noErr;
}

void DisposeNibReference(IBNibRef inNibRef) {
    if (inNibRef == nullptr) return;
    g_object_unref(inNibRef->builder);
    delete inNibRef;
}

}  // extern "C"
