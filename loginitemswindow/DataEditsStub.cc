#include "DataEditsStub.h"

#include "ListScope.h"
#include "LoginItemsNames.h"
#include "SetEntryKey.h"
#include "StoredList.h"

#include <glib.h>

#include <vector>

namespace {

std::string AutostartHome() { return std::string(g_get_user_config_dir()) + "/autostart"; }

bool Write(const std::string &path, GKeyFile *keys, std::string *error) {
    g_mkdir_with_parents(AutostartHome().c_str(), 0700);
    GError *failure = nullptr;
    bool ok = g_key_file_save_to_file(keys, path.c_str(), &failure);
    if (!ok) {
        *error = failure->message;
        g_error_free(failure);
    }
    return ok;
}

void Fill(GKeyFile *keys, const CustomCommand &command) {
    g_key_file_set_string(keys, "Desktop Entry", "Type", "Application");
    g_key_file_set_string(keys, "Desktop Entry", "Name", command.name.c_str());
    g_key_file_set_string(keys, "Desktop Entry", "Exec", command.command.c_str());
    if (command.comment.empty()) {
        g_key_file_remove_key(keys, "Desktop Entry", "Comment", nullptr);
    } else {
        g_key_file_set_string(keys, "Desktop Entry", "Comment", command.comment.c_str());
    }
    if (command.delay > 0) {
        g_key_file_set_integer(keys, "Desktop Entry", "X-GNOME-Autostart-Delay", command.delay);
    } else {
        g_key_file_remove_key(keys, "Desktop Entry", "X-GNOME-Autostart-Delay", nullptr);
    }
}

}  // namespace

bool SetListedItemTurnedOff(CFIndex, const std::string &path, bool off, std::string *error) {
    Scope scope = ScopeFor(false);
    if (!_CFPreferencesLockDomain(kLoginItemsDomain, scope.user, scope.host)) {
        *error = "locked";
        return false;
    }
    CFOwned list;
    bool ok = CopyStoredList(scope, &list, error) &&
              SetKeyWithPaths(scope, list, {path}, CFSTR("Disabled"), off ? kCFBooleanTrue : nullptr, error);
    _CFPreferencesUnlockDomain(kLoginItemsDomain, scope.user, scope.host);
    return ok;
}

bool SetAutostartTurnedOff(const std::string &entryPath, bool off, std::string *error) {
    std::string name = entryPath.substr(entryPath.rfind('/') + 1);
    std::string own = AutostartHome() + "/" + name;
    GKeyFile *keys = g_key_file_new();
    g_key_file_load_from_file(keys, entryPath.c_str(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr);
    bool ok;
    if (off) {
        g_key_file_set_boolean(keys, "Desktop Entry", "Hidden", TRUE);
        ok = Write(own, keys, error);
    } else if (entryPath == own) {
        g_key_file_remove_key(keys, "Desktop Entry", "Hidden", nullptr);
        ok = Write(own, keys, error);
    } else {
        ok = true;
    }
    g_key_file_free(keys);
    return ok;
}

bool AddCustomCommand(const CustomCommand &command, std::string *writtenPath, std::string *error) {
    std::string base;
    for (char c : command.name) base += g_ascii_isalnum(c) ? g_ascii_tolower(c) : '-';
    if (base.empty()) base = "command";
    *writtenPath = AutostartHome() + "/" + base + ".desktop";
    for (int i = 2; g_file_test(writtenPath->c_str(), G_FILE_TEST_EXISTS); i++) {
        *writtenPath = AutostartHome() + "/" + base + "-" + std::to_string(i) + ".desktop";
    }
    GKeyFile *keys = g_key_file_new();
    Fill(keys, command);
    bool ok = Write(*writtenPath, keys, error);
    g_key_file_free(keys);
    return ok;
}

bool ReadCustomCommand(const std::string &path, CustomCommand *out, std::string *error) {
    GKeyFile *keys = g_key_file_new();
    bool ok = g_key_file_load_from_file(keys, path.c_str(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr);
    if (ok) {
        auto text = [&](const char *key) {
            gchar *value = g_key_file_get_string(keys, "Desktop Entry", key, nullptr);
            std::string result = value != nullptr ? value : "";
            g_free(value);
            return result;
        };
        out->name = text("Name");
        out->command = text("Exec");
        out->comment = text("Comment");
        out->delay = g_key_file_get_integer(keys, "Desktop Entry", "X-GNOME-Autostart-Delay", nullptr);
    } else {
        *error = "cannot read " + path;
    }
    g_key_file_free(keys);
    return ok;
}

bool EditCustomCommand(const std::string &path, const CustomCommand &command, std::string *error) {
    GKeyFile *keys = g_key_file_new();
    g_key_file_load_from_file(keys, path.c_str(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr);
    Fill(keys, command);
    bool ok = Write(path, keys, error);
    g_key_file_free(keys);
    return ok;
}
