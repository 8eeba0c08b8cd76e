// Commands of your own as autostart entries (AutostartEdit.h): added,
// read back and edited in ~/.config/autostart.
#include "AutostartEdit.h"

#include "AutostartEntries.h"
#include "EntryFile.h"
#include "ExecLine.h"
#include "GLibOwned.h"
#include "PathText.h"
#include "ShownText.h"
#include "Translate.h"

#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

constexpr const char *kDelayKey = "X-GNOME-Autostart-Delay";


bool HoldsControlCharacter(const std::string &text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// What a command must be to be written: false with *error in the user's
// words, *words the command line split.
[[nodiscard]] bool CheckCommand(const CustomCommand &command, std::vector<std::string> *words, std::string *error) {
    std::string name = command.name;
    GText trimmed(g_strstrip(g_strdup(name.c_str())));
    if (trimmed.get()[0] == '\0') {
        *error = _("The command needs a name.");
        return false;
    }
    for (const std::string *text : {&command.name, &command.command, &command.comment}) {
        if (!g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr)) {
            *error = _("A name, command line or comment must be valid UTF-8 text.");
            return false;
        }
        if (HoldsControlCharacter(*text)) {
            *error = _("A name, command line or comment cannot hold a line break or another control character.");
            return false;
        }
    }
    if (command.delay < 0 || command.delay > kLongestCommandDelay) {
        *error = FormatText(_("The delay must be between 0 and %d seconds."), kLongestCommandDelay);
        return false;
    }
    if (!SplitCommand(command.command, words, error)) return false;
    if (words->empty() || (*words)[0].empty()) {
        *error = _("The command line names no program.");
        return false;
    }
    return true;
}

void DropTranslations(GKeyFile *keys, const char *key) {
    Strv names(g_key_file_get_keys(keys, G_KEY_FILE_DESKTOP_GROUP, nullptr, nullptr));
    std::string prefix = std::string(key) + "[";
    for (char **name = names.get(); names && *name != nullptr; name++) {
        if (g_str_has_prefix(*name, prefix.c_str())) {
            g_key_file_remove_key(keys, G_KEY_FILE_DESKTOP_GROUP, *name, nullptr);
        }
    }
}

std::string Untranslated(GKeyFile *keys, const char *key) {
    GText value(g_key_file_get_string(keys, G_KEY_FILE_DESKTOP_GROUP, key, nullptr));
    return value ? value.get() : "";
}

// Name, Exec, Comment and the delay of command set in keys; a changed name
// or comment loses its translations.
void SetCommandKeys(GKeyFile *keys, const CustomCommand &command, const std::vector<std::string> &words) {
    GText name(g_strstrip(g_strdup(command.name.c_str())));
    if (Untranslated(keys, G_KEY_FILE_DESKTOP_KEY_NAME) != name.get()) DropTranslations(keys, G_KEY_FILE_DESKTOP_KEY_NAME);
    g_key_file_set_string(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_NAME, name.get());
    g_key_file_set_string(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, ExecLine(words).c_str());
    if (Untranslated(keys, G_KEY_FILE_DESKTOP_KEY_COMMENT) != command.comment) {
        DropTranslations(keys, G_KEY_FILE_DESKTOP_KEY_COMMENT);
    }
    if (command.comment.empty()) {
        g_key_file_remove_key(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_COMMENT, nullptr);
    } else {
        g_key_file_set_string(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_COMMENT, command.comment.c_str());
    }
    if (command.delay > 0) {
        g_key_file_set_integer(keys, G_KEY_FILE_DESKTOP_GROUP, kDelayKey, command.delay);
    } else {
        g_key_file_remove_key(keys, G_KEY_FILE_DESKTOP_GROUP, kDelayKey, nullptr);
    }
}

// The file name for a new entry called name: its ASCII letters and digits,
// lower case, other runs made one '-'.
std::string FileStem(const std::string &name) {
    std::string stem;
    for (unsigned char c : name) {
        if (g_ascii_isalnum(c)) {
            stem += static_cast<char>(g_ascii_tolower(c));
        } else if (!stem.empty() && stem.back() != '-') {
            stem += '-';
        }
        if (stem.size() >= 64) break;
    }
    while (!stem.empty() && stem.back() == '-') stem.pop_back();
    return stem.empty() ? "command" : stem;
}

// A file name no autostart folder holds: one that a system folder held
// would make the new entry an override of that entry.
bool NameIsFree(const std::string &fileName) {
    for (const std::string &folder : AutostartFolders()) {
        struct stat st;
        if (::lstat((folder + "/" + fileName).c_str(), &st) == 0) return false;
    }
    return true;
}

}  // namespace

bool AddCustomCommand(const CustomCommand &command, std::string *writtenPath, std::string *error) {
    std::vector<std::string> words;
    if (!CheckCommand(command, &words, error)) return false;
    EntryKeys keys(g_key_file_new());
    g_key_file_set_string(keys.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_TYPE,
                          G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
    SetCommandKeys(keys.get(), command, words);
    gsize length = 0;
    GText data(g_key_file_to_data(keys.get(), &length, nullptr));
    std::string stem = FileStem(command.name);
    std::string failure = FormatText(_("Could not add %s."), command.name.c_str());
    for (int number = 1; number < 1000; number++) {
        std::string fileName = stem + (number == 1 ? "" : "-" + std::to_string(number)) + ".desktop";
        if (!NameIsFree(fileName)) continue;
        std::string path = UserAutostartFolder() + "/" + fileName;
        bool exists = false;
        std::string problem;
        if (WriteEntryFile(path, std::string(data.get(), length), false, &exists, &problem)) {
            *writtenPath = path;
            return true;
        }
        // Taken meanwhile: the next name.
        if (!exists) {
            *error = failure + " " + problem;
            return false;
        }
    }
    *error = failure + " " + _("Every file name made from its name is taken; choose another name.");
    return false;
}

bool IsEditableCommand(const std::string &path) {
    if (ParentFolder(path) != UserAutostartFolder() || !g_str_has_suffix(path.c_str(), ".desktop") ||
        !SystemAutostartEntry(LastPathComponent(path)).empty()) {
        return false;
    }
    EntryKeys keys;
    std::string ignored, command;
    std::vector<std::string> words;
    return LoadEntryKeys(path, &keys, &ignored) &&
           Untranslated(keys.get(), G_KEY_FILE_DESKTOP_KEY_TYPE) == G_KEY_FILE_DESKTOP_TYPE_APPLICATION &&
           CommandOfExec(Untranslated(keys.get(), G_KEY_FILE_DESKTOP_KEY_EXEC), &command) &&
           SplitCommand(command, &words, &ignored) && !words.empty();
}

bool ReadCustomCommand(const std::string &path, CustomCommand *out, std::string *error) {
    EntryKeys keys;
    if (!LoadEntryKeys(path, &keys, error)) return false;
    CustomCommand read;
    read.name = Untranslated(keys.get(), G_KEY_FILE_DESKTOP_KEY_NAME);
    read.comment = Untranslated(keys.get(), G_KEY_FILE_DESKTOP_KEY_COMMENT);
    if (!CommandOfExec(Untranslated(keys.get(), G_KEY_FILE_DESKTOP_KEY_EXEC), &read.command)) {
        *error = FormatText(_("%s is not a plain command: its Exec line holds field codes."), ShownPath(path).c_str());
        return false;
    }
    GError *failure = nullptr;
    int delay = g_key_file_get_integer(keys.get(), G_KEY_FILE_DESKTOP_GROUP, kDelayKey, &failure);
    bool readable = failure == nullptr;
    if (!readable) g_error_free(failure);
    read.delay = readable && delay > 0 ? delay : 0;
    *out = read;
    return true;
}

bool EditCustomCommand(const std::string &path, const CustomCommand &command, std::string *error) {
    std::vector<std::string> words;
    if (!CheckCommand(command, &words, error)) return false;
    std::string failure = FormatText(_("Could not change %s."), ShownPath(path).c_str());
    if (!IsEditableCommand(path)) {
        *error = failure + " " + _("It is not a command of your own in your autostart folder.");
        return false;
    }
    EntryKeys keys;
    std::string problem;
    if (!LoadEntryKeys(path, &keys, &problem)) {
        *error = failure + " " + problem;
        return false;
    }
    SetCommandKeys(keys.get(), command, words);
    if (!SaveEntryKeys(keys.get(), path, &problem)) {
        *error = failure + " " + problem;
        return false;
    }
    return true;
}
