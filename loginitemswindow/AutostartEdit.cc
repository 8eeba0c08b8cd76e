#include "AutostartEdit.h"

#include "AutostartEntries.h"
#include "DesktopKeys.h"
#include "ShownText.h"
#include "Translate.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The desktops' keys that turn an entry off beside Hidden (AutostartRules).
const char *const kEnabledKeys[] = {"X-GNOME-Autostart-enabled", "X-MATE-Autostart-enabled"};

constexpr const char *kDelayKey = "X-GNOME-Autostart-Delay";

struct KeyFileFreer {
    void operator()(GKeyFile *file) const { g_key_file_free(file); }
};
using Keys = std::unique_ptr<GKeyFile, KeyFileFreer>;
struct GFreer {
    void operator()(void *memory) const { g_free(memory); }
};
using GText = std::unique_ptr<char, GFreer>;
struct StrvFreer {
    void operator()(char **words) const { g_strfreev(words); }
};
using Strv = std::unique_ptr<char *, StrvFreer>;

std::string FolderOf(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string FileNameOf(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string UserFolder() { return AutostartFolders().front(); }

bool Exists(const std::string &path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The system entry (of $XDG_CONFIG_DIRS) a user's entry of that file name
// overrides, or "".
std::string SystemEntryFor(const std::string &fileName) {
    std::vector<std::string> folders = AutostartFolders();
    for (size_t i = 1; i < folders.size(); i++) {
        std::string path = folders[i] + "/" + fileName;
        if (Exists(path)) return path;
    }
    return "";
}

bool IsAutostartFolder(const std::string &folder) {
    for (const std::string &known : AutostartFolders()) {
        if (known == folder) return true;
    }
    return false;
}

// Reads path as a key file, keeping its comments and translations for a
// rewrite.
[[nodiscard]] bool LoadKeys(const std::string &path, Keys *keys, std::string *error) {
    keys->reset(g_key_file_new());
    std::string problem;
    auto flags = static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS);
    if (!ReadDesktopKeys(path, keys->get(), flags, &problem)) {
        *error = FormatText(_("Could not read %s."), ShownPath(path).c_str()) + " (" + problem + ")";
        return false;
    }
    return true;
}

// Writes data to path through a temporary file in the same folder (hidden,
// and without the .desktop ending, so that no desktop reads it half
// written), mode 0644. replace: renamed over whatever path is; else linked
// in, which fails on an existing file (*exists set) instead of replacing it.
[[nodiscard]] bool WriteEntry(const std::string &path, const std::string &data, bool replace, bool *exists,
                              std::string *error) {
    std::string folder = FolderOf(path);
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
        *error = FormatText(_("Could not make the folder %s."), ShownPath(folder).c_str()) + " (" +
                 std::strerror(errno) + ")";
        return false;
    }
    std::string temporary = folder + "/." + FileNameOf(path) + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    int number = fd < 0 ? errno : 0;
    for (size_t done = 0; number == 0 && done < data.size();) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) number = errno;
        if (n > 0) done += static_cast<size_t>(n);
    }
    if (number == 0 && ::fchmod(fd, 0644) != 0) number = errno;
    if (number == 0 && ::fsync(fd) != 0) number = errno;
    if (fd >= 0 && ::close(fd) != 0 && number == 0) number = errno;
    if (number == 0) {
        if (replace) {
            if (::rename(name.data(), path.c_str()) != 0) number = errno;
        } else {
            if (::link(name.data(), path.c_str()) != 0) number = errno;
            ::unlink(name.data());
        }
    }
    if (number != 0) {
        if (fd >= 0) ::unlink(name.data());
        if (exists != nullptr) *exists = number == EEXIST;
        *error = FormatText(_("Could not write %s."), ShownPath(path).c_str()) + " (" + std::strerror(number) + ")";
        return false;
    }
    return true;
}

[[nodiscard]] bool SaveKeys(GKeyFile *keys, const std::string &path, std::string *error) {
    gsize length = 0;
    GText data(g_key_file_to_data(keys, &length, nullptr));
    return WriteEntry(path, std::string(data.get(), length), true, nullptr, error);
}

bool IsFalse(GKeyFile *keys, const char *key) {
    return g_key_file_has_key(keys, G_KEY_FILE_DESKTOP_GROUP, key, nullptr) &&
           !g_key_file_get_boolean(keys, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
}

bool IsTrue(GKeyFile *keys, const char *key) {
    return g_key_file_get_boolean(keys, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
}

// Every key of part is in whole with the same value: part says nothing
// whole does not say already.
bool SaysNothingMore(GKeyFile *part, GKeyFile *whole) {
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

bool HoldsControlCharacter(const std::string &text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// The Exec line for words, as the desktop entry rules quote it: a word with
// a reserved character in double quotes (", `, $ and \ escaped), and every
// '%' doubled so that none is taken for a field code.
std::string ExecLine(const std::vector<std::string> &words) {
    std::string line;
    for (const std::string &word : words) {
        bool quote = word.empty() || word.find_first_of(" \t\"'\\><~|&;$*?#()`") != std::string::npos;
        std::string written;
        for (char c : word) {
            if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) written += '\\';
            written += c;
        }
        if (quote) written = "\"" + written + "\"";
        if (!line.empty()) line += ' ';
        line += written;
    }
    std::string escaped;
    for (char c : line) escaped += c == '%' ? std::string("%%") : std::string(1, c);
    return escaped;
}

// The Exec line as the command a person typed: each %% back to %. False
// when it holds a field code (%U, %f...) that a rewrite would lose.
bool CommandOfExec(const std::string &exec, std::string *command) {
    command->clear();
    for (size_t i = 0; i < exec.size(); i++) {
        if (exec[i] != '%') {
            *command += exec[i];
        } else if (i + 1 < exec.size() && exec[i + 1] == '%') {
            *command += '%';
            i++;
        } else {
            return false;
        }
    }
    return true;
}

[[nodiscard]] bool SplitCommand(const std::string &command, std::vector<std::string> *words, std::string *error) {
    int count = 0;
    char **split = nullptr;
    GError *failure = nullptr;
    if (!g_shell_parse_argv(command.c_str(), &count, &split, &failure)) {
        bool empty = failure != nullptr && failure->code == G_SHELL_ERROR_EMPTY_STRING;
        *error = empty ? _("The command line is empty.") : _("The command line cannot be read: check its quotes.");
        if (!empty && failure != nullptr) *error += std::string(" (") + ShownText(failure->message) + ")";
        if (failure != nullptr) g_error_free(failure);
        return false;
    }
    Strv owned(split);
    words->assign(split, split + count);
    return true;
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
        if (Exists(folder + "/" + fileName)) return false;
    }
    return true;
}

}  // namespace

bool SetAutostartTurnedOff(const std::string &entryPath, bool off, std::string *error) {
    std::string fileName = FileNameOf(entryPath);
    std::string failure = FormatText(off ? _("Could not turn %s off.") : _("Could not turn %s on."),
                                     ShownPath(fileName).c_str());
    if (!g_str_has_suffix(fileName.c_str(), ".desktop") || !IsAutostartFolder(FolderOf(entryPath))) {
        *error = failure + " " + _("It is not one of the desktop's autostart entries.");
        return false;
    }
    std::string own = UserFolder() + "/" + fileName;
    std::string system = SystemEntryFor(fileName);
    std::string source = Exists(own) ? own : system;
    if (source.empty()) {
        *error = failure + " " + _("The entry no longer exists.");
        return false;
    }
    Keys keys;
    std::string problem;
    if (!LoadKeys(source, &keys, &problem)) {
        *error = failure + " " + problem;
        return false;
    }
    if (off) {
        g_key_file_set_boolean(keys.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_HIDDEN, TRUE);
    } else {
        g_key_file_remove_key(keys.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr);
        for (const char *key : kEnabledKeys) {
            if (IsFalse(keys.get(), key)) g_key_file_remove_key(keys.get(), G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
        }
        Keys systemKeys;
        if (!system.empty() && !LoadKeys(system, &systemKeys, &problem)) {
            *error = failure + " " + problem;
            return false;
        }
        if (systemKeys) {
            // A system entry that is off itself stays off unless told.
            if (IsTrue(systemKeys.get(), G_KEY_FILE_DESKTOP_KEY_HIDDEN)) {
                g_key_file_set_boolean(keys.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_HIDDEN, FALSE);
            }
            for (const char *key : kEnabledKeys) {
                if (IsFalse(systemKeys.get(), key)) g_key_file_set_boolean(keys.get(), G_KEY_FILE_DESKTOP_GROUP, key, TRUE);
            }
            // An override that adds nothing is taken away: the system
            // entry, as its package updates it, starts again.
            if (SaysNothingMore(keys.get(), systemKeys.get())) {
                if (source == own && ::unlink(own.c_str()) != 0 && errno != ENOENT) {
                    *error = failure + " " + FormatText(_("Could not remove %s."), ShownPath(own).c_str()) + " (" +
                             std::strerror(errno) + ")";
                    return false;
                }
                return true;
            }
        }
    }
    if (!SaveKeys(keys.get(), own, &problem)) {
        *error = failure + " " + problem;
        return false;
    }
    return true;
}

bool AddCustomCommand(const CustomCommand &command, std::string *writtenPath, std::string *error) {
    std::vector<std::string> words;
    if (!CheckCommand(command, &words, error)) return false;
    Keys keys(g_key_file_new());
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
        std::string path = UserFolder() + "/" + fileName;
        bool exists = false;
        std::string problem;
        if (WriteEntry(path, std::string(data.get(), length), false, &exists, &problem)) {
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
    if (FolderOf(path) != UserFolder() || !g_str_has_suffix(path.c_str(), ".desktop") ||
        !SystemEntryFor(FileNameOf(path)).empty()) {
        return false;
    }
    Keys keys;
    std::string ignored, command;
    std::vector<std::string> words;
    return LoadKeys(path, &keys, &ignored) &&
           Untranslated(keys.get(), G_KEY_FILE_DESKTOP_KEY_TYPE) == G_KEY_FILE_DESKTOP_TYPE_APPLICATION &&
           CommandOfExec(Untranslated(keys.get(), G_KEY_FILE_DESKTOP_KEY_EXEC), &command) &&
           SplitCommand(command, &words, &ignored) && !words.empty();
}

bool ReadCustomCommand(const std::string &path, CustomCommand *out, std::string *error) {
    Keys keys;
    if (!LoadKeys(path, &keys, error)) return false;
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
    Keys keys;
    std::string problem;
    if (!LoadKeys(path, &keys, &problem)) {
        *error = failure + " " + problem;
        return false;
    }
    SetCommandKeys(keys.get(), command, words);
    if (!SaveKeys(keys.get(), path, &problem)) {
        *error = failure + " " + problem;
        return false;
    }
    return true;
}
