// Turning autostart entries off and on (AutostartEdit.h); the commands of
// your own are in CustomCommand.cc.
#include "AutostartEdit.h"

#include "AutostartEntries.h"
#include "EntryFile.h"
#include "GLibOwned.h"
#include "MessageDetail.h"
#include "PathText.h"
#include "ShownText.h"
#include "Translate.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

// The desktops' keys that turn an entry off beside Hidden (AutostartRules).
const char *const kEnabledKeys[] = {"X-GNOME-Autostart-enabled", "X-MATE-Autostart-enabled"};


// Compares the text of the paths exactly; links are not resolved.
bool IsAutostartFolder(const std::string &folder) {
    for (const std::string &known : AutostartFolders()) {
        if (known == folder) return true;
    }
    return false;
}

// True only for a key that is present: g_key_file_get_boolean also gives FALSE for a missing key,
// which here must not count as turned off.
bool IsFalse(GKeyFile *keys, const char *key) {
    return g_key_file_has_key(keys, G_KEY_FILE_DESKTOP_GROUP, key, nullptr) &&
           !g_key_file_get_boolean(keys, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
}

// A missing key reads as false, so no separate test for its presence is needed.
bool IsTrue(GKeyFile *keys, const char *key) {
    return g_key_file_get_boolean(keys, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
}

// Every key of part is in whole with the same value: part says nothing
// whole does not say already.
bool SaysNothingMore(GKeyFile *part, GKeyFile *whole) {
    // The check goes one way: keys that only whole has do not matter. Values are compared as raw
    // text, so true and 1 count as different, and a translated key such as Name[de] is compared as
    // a key of its own.
    Strv groups(g_key_file_get_groups(part, nullptr));
    for (char **group = groups.get(); *group != nullptr; group++) {
        Strv keys(g_key_file_get_keys(part, *group, nullptr, nullptr));
        for (char **key = keys.get(); keys && *key != nullptr; key++) {
            GText mine(g_key_file_get_value(part, *group, *key, nullptr));
            GText theirs(g_key_file_get_value(whole, *group, *key, nullptr));
            if (!mine || !theirs || std::strcmp(mine.get(), theirs.get()) != 0) return false;
        }
    }
    return true;
}

}  // namespace

// Edits only the user's copy, never the system's file. Turning off a system entry without a user
// copy saves its keys plus Hidden=true as the user's own file; turning it on again removes Hidden,
// finds the rest equal to the system entry, and deletes that file. *error is set only when the
// result is false.
bool SetAutostartTurnedOff(const std::string &entryPath, bool off, std::string *error) {
    std::string fileName = LastPathComponent(entryPath);
    std::string failure = FormatText(off ? _("Could not turn %s off.") : _("Could not turn %s on."),
                                     ShownPath(fileName).c_str());
    if (!g_str_has_suffix(fileName.c_str(), ".desktop") || !IsAutostartFolder(ParentFolder(entryPath))) {
        *error = failure + " " + _("It is not one of the desktop's autostart entries.");
        return false;
    }
    std::string own = UserAutostartFolder() + "/" + fileName;
    std::string system = SystemAutostartEntry(fileName);
    // The user's copy wins over the system entry of the same file name, whichever of the two
    // entryPath named.
    std::string source = g_file_test(own.c_str(), G_FILE_TEST_EXISTS) ? own : system;
    if (source.empty()) {
        *error = failure + " " + _("The entry no longer exists.");
        return false;
    }
    EntryKeys keys;
    std::string problem;
    if (!LoadEntryKeys(source, &keys, &problem)) {
        *error = failure + " " + problem;
        return false;
    }
    if (off) {
        g_key_file_set_boolean(keys.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_HIDDEN, TRUE);
    } else {
        g_key_file_remove_key(keys.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr);
        for (const char *key : kEnabledKeys) {
            // Only a false value is dropped; a key already set to true stays as it is.
            if (IsFalse(keys.get(), key)) g_key_file_remove_key(keys.get(), G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
        }
        EntryKeys systemKeys;
        // Without a system entry systemKeys stays null, and the user's file is simply saved with
        // the keys removed.
        if (!system.empty() && !LoadEntryKeys(system, &systemKeys, &problem)) {
            *error = failure + " " + problem;
            return false;
        }
        if (systemKeys) {
            // A system entry that is off itself stays off unless told.
            if (IsTrue(systemKeys.get(), G_KEY_FILE_DESKTOP_KEY_HIDDEN)) {
                // Needed because an override without Hidden would say nothing more than the system
                // entry and be deleted below, leaving Hidden=true in force. With Hidden=false the
                // two differ, so the override is saved.
                g_key_file_set_boolean(keys.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_HIDDEN, FALSE);
            }
            for (const char *key : kEnabledKeys) {
                if (IsFalse(systemKeys.get(), key)) g_key_file_set_boolean(keys.get(), G_KEY_FILE_DESKTOP_GROUP, key, TRUE);
            }
            // An override that adds nothing is taken away: the system
            // entry, as its package updates it, starts again.
            if (SaysNothingMore(keys.get(), systemKeys.get())) {
                // When the keys came from the system entry there is no user file to remove. A file
                // that has vanished meanwhile is the result wanted, so ENOENT is no failure.
                if (source == own && ::unlink(own.c_str()) != 0 && errno != ENOENT) {
                    *error = WithDetail(failure + " " + FormatText(_("Could not remove %s."), ShownPath(own).c_str()),
                                        std::strerror(errno));
                    return false;
                }
                // Returns before the save below, which would write the override again.
                return true;
            }
        }
    }
    // Saved to the user's folder even when the keys were loaded from the system entry; this is how
    // an override first comes about.
    if (!SaveEntryKeys(keys.get(), own, &problem)) {
        *error = failure + " " + problem;
        return false;
    }
    return true;
}
