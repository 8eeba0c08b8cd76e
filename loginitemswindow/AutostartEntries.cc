/*
 * Lists the desktop's autostart entries and finds out for each whether it would start.
 * AutostartFolders gives the folders in order of precedence, and CollectAutostartEntries walks
 * them, keeping the first file of each name. Judge then reads each kept file and returns the
 * reason it does not start; an empty reason is what sets starts to true.
 */
#include "AutostartEntries.h"

#include "ItemLook.h"

#include <algorithm>
#include <set>

#include <gio/gdesktopappinfo.h>

namespace {

std::string ConfigHome() {
    const char *home = g_get_user_config_dir();
    return home != nullptr ? home : "";
}

// What keeps a readable entry from starting, in the launcher's words where
// it has them; "" when it starts.
std::string Judge(const std::string &path) {
    GKeyFile *keys = g_key_file_new();
    if (!g_key_file_load_from_file(keys, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        g_key_file_free(keys);
        return "it cannot be read as a desktop entry";
    }
    std::string why;
    // Read from the key file up front, because a missing TryExec program leaves no info object to
    // ask. It is null when the entry has no such key.
    gchar *tryExec = g_key_file_get_string(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_TRY_EXEC, nullptr);
    // GLib refuses an entry whose TryExec program is missing, and says no
    // more; the reason is told here.
    GDesktopAppInfo *info = g_desktop_app_info_new_from_keyfile(keys);
    // This test has to come first, as the later branches use info.
    if (info == nullptr) {
        // With TryExec=foo and no foo in PATH, the reason names foo; without the key, or with foo
        // found, the general reason is given.
        gchar *found = tryExec != nullptr ? g_find_program_in_path(tryExec) : nullptr;
        why = tryExec != nullptr && found == nullptr
                  ? std::string("its TryExec program ") + tryExec + " is not installed"
                  : "it is not an application GLib can start";
        g_free(found);
    } else if (g_desktop_app_info_get_is_hidden(info)) {
        why = "it is marked Hidden=true";
    } else if (!g_desktop_app_info_get_show_in(info, nullptr)) {
        why = "it is not for this desktop (OnlyShowIn/NotShowIn)";
    } else if (g_key_file_has_key(keys, G_KEY_FILE_DESKTOP_GROUP, "X-GNOME-Autostart-enabled", nullptr) &&
               !g_key_file_get_boolean(keys, G_KEY_FILE_DESKTOP_GROUP, "X-GNOME-Autostart-enabled", nullptr)) {
        // Reached only when the key is present: g_key_file_get_boolean returns FALSE for a missing
        // key too, which would count every entry without it as turned off.
        why = "it is turned off (X-GNOME-Autostart-enabled=false)";
    }
    // info is null for a refused entry, and g_object_unref, unlike g_free, does not take null.
    if (info != nullptr) g_object_unref(info);
    g_free(tryExec);
    g_key_file_free(keys);
    return why;
}

}  // namespace

std::vector<std::string> AutostartFolders() {
    std::vector<std::string> folders = {ConfigHome() + "/autostart"};
    for (const gchar *const *dir = g_get_system_config_dirs(); *dir != nullptr; dir++) {
        folders.push_back(std::string(*dir) + "/autostart");
    }
    return folders;
}

std::vector<AutostartEntry> CollectAutostartEntries() {
    std::vector<AutostartEntry> entries;
    // Shared by all folders, so that a name met in an earlier one blocks it in the later ones.
    std::set<std::string> names;
    for (const std::string &folder : AutostartFolders()) {
        GDir *dir = g_dir_open(folder.c_str(), 0, nullptr);
        // A folder that is absent or cannot be opened adds no entries and is not an error.
        if (dir == nullptr) continue;
        std::vector<std::string> files;
        for (const gchar *name; (name = g_dir_read_name(dir)) != nullptr;) {
            if (g_str_has_suffix(name, ".desktop")) files.push_back(name);
        }
        g_dir_close(dir);
        // A directory is read in no particular order; sorting keeps the result the same from one
        // call to the next.
        std::sort(files.begin(), files.end());
        for (const std::string &file : files) {
            // The name is claimed before the entry is judged, so one that does not start still
            // hides its namesakes. If a.desktop in the user's folder has Hidden=true, it is listed
            // as not starting, and a.desktop in a system folder is left out.
            if (!names.insert(file).second) continue;
            AutostartEntry entry;
            entry.path = folder + "/" + file;
            LookUpItem(entry.path, &entry.name, &entry.icon);
            entry.state = Judge(entry.path);
            entry.starts = entry.state.empty();
            entries.push_back(entry);
        }
    }
    return entries;
}
