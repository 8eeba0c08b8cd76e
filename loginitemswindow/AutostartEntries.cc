#include "AutostartEntries.h"

#include "AutostartRules.h"
#include "DesktopKeys.h"
#include "GLibOwned.h"
#include "ItemLook.h"
#include "ShownText.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

#include <sys/stat.h>

namespace {

struct KeyFileFreer {
    void operator()(GKeyFile *file) const { g_key_file_free(file); }
};

// Read from the environment at each call, as a session reads it at login:
// GLib keeps the first answer for the life of the process.
std::string ConfigHome() {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return config;
    const char *home = g_get_home_dir();
    return std::string(home != nullptr ? home : "") + "/.config";
}

std::vector<std::string> SystemConfigDirs() {
    const char *dirs = std::getenv("XDG_CONFIG_DIRS");
    std::vector<std::string> folders;
    std::unique_ptr<char *, StrvFreer> split(g_strsplit(dirs != nullptr && dirs[0] != '\0' ? dirs : "/etc/xdg", ":", -1));
    for (char **dir = split.get(); *dir != nullptr; dir++) {
        // Relative entries are invalid by the XDG rules and ignored.
        if ((*dir)[0] == '/') folders.push_back(*dir);
    }
    return folders;
}

std::string KeyString(GKeyFile *keys, const char *key) {
    GText value(g_key_file_get_string(keys, G_KEY_FILE_DESKTOP_GROUP, key, nullptr));
    return value ? value.get() : "";
}

bool Installed(const std::string &program) {
    GText found(g_find_program_in_path(program.c_str()));
    return found != nullptr;
}

// The program of an Exec line, as GLib would look it up: its first word,
// field codes aside; "" when the line does not split.
std::string ExecProgram(const std::string &exec) {
    int count = 0;
    char **words = nullptr;
    if (!g_shell_parse_argv(exec.c_str(), &count, &words, nullptr)) return "";
    std::unique_ptr<char *, StrvFreer> owned(words);
    return count > 0 ? words[0] : "";
}

void Refuse(AutostartEntry *entry, PlanReason reason, const std::string &state, const std::string &subject = "") {
    entry->starts = false;
    entry->reason = reason;
    entry->state = state;
    entry->subject = subject;
}

}  // namespace

std::vector<std::string> AutostartFolders() {
    std::vector<std::string> folders = {UserAutostartFolder()};
    for (const std::string &dir : SystemConfigDirs()) folders.push_back(dir + "/autostart");
    return folders;
}

std::string UserAutostartFolder() { return ConfigHome() + "/autostart"; }

std::string SystemAutostartEntry(const std::string &fileName) {
    for (const std::string &dir : SystemConfigDirs()) {
        std::string path = dir + "/autostart/" + fileName;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0) return path;
    }
    return "";
}

AutostartEntry JudgeAutostartEntry(const std::string &path) {
    AutostartEntry entry;
    entry.path = path;
    std::unique_ptr<GKeyFile, KeyFileFreer> keys(g_key_file_new());
    std::string problem;
    if (!ReadDesktopKeys(path, keys.get(), G_KEY_FILE_NONE, &problem)) {
        Refuse(&entry, PlanReason::kBadDesktopEntry, "it cannot be read as a desktop entry (" + problem + ")");
        return entry;
    }
    // Judged before its type: an override may be no more than
    // "Hidden=true" under the group's name.
    entry.readable = true;
    entry.delay = AutostartDelay(keys.get());
    const char *desktop = std::getenv("XDG_CURRENT_DESKTOP");
    AutostartJudgement judgement = JudgeAutostartKeys(keys.get(), desktop != nullptr ? desktop : "", ConfigHome());
    entry.detail = judgement.detail;
    switch (judgement.verdict) {
    case AutostartVerdict::kHidden:
        entry.turnedOff = true;
        Refuse(&entry, PlanReason::kTurnedOff, "it is marked Hidden=true");
        return entry;
    case AutostartVerdict::kTurnedOff:
        entry.turnedOff = true;
        Refuse(&entry, PlanReason::kTurnedOff, "it is turned off: " + judgement.detail);
        return entry;
    case AutostartVerdict::kNotForDesktop:
        Refuse(&entry, PlanReason::kNotForDesktop, "it is not for this desktop: " + judgement.detail);
        return entry;
    case AutostartVerdict::kAtLogout:
        Refuse(&entry, PlanReason::kAtLogout, "it runs at logout, not at login: " + judgement.detail);
        return entry;
    case AutostartVerdict::kConditionUnmet:
        Refuse(&entry, judgement.conditionWantsFile ? PlanReason::kWaitsForFile : PlanReason::kStoppedByFile,
               "its condition keeps it back: " + judgement.detail, ShownPath(judgement.conditionFile));
        return entry;
    case AutostartVerdict::kStarts:
        entry.dependsOnSetting = judgement.dependsOnSetting;
        break;
    }
    if (KeyString(keys.get(), G_KEY_FILE_DESKTOP_KEY_TYPE) != G_KEY_FILE_DESKTOP_TYPE_APPLICATION) {
        Refuse(&entry, PlanReason::kBadDesktopEntry, "it is not an application entry (Type=Application)");
        return entry;
    }
    std::string tryExec = KeyString(keys.get(), G_KEY_FILE_DESKTOP_KEY_TRY_EXEC);
    if (!tryExec.empty() && !Installed(tryExec)) {
        Refuse(&entry, PlanReason::kNotInstalled, "its TryExec program " + ShownPath(tryExec) + " is not installed",
               ShownPath(tryExec));
        return entry;
    }
    std::string exec = KeyString(keys.get(), G_KEY_FILE_DESKTOP_KEY_EXEC);
    std::string program = ExecProgram(exec);
    if (exec.empty()) {
        Refuse(&entry, PlanReason::kBadDesktopEntry, "it has no Exec line");
    } else if (program.empty()) {
        Refuse(&entry, PlanReason::kBadDesktopEntry, "its Exec line cannot be split");
    } else if (!Installed(program)) {
        Refuse(&entry, PlanReason::kNotInstalled, "its program " + ShownPath(program) + " is not found in PATH",
               ShownPath(program));
    } else {
        entry.starts = true;
    }
    return entry;
}

std::vector<AutostartEntry> CollectAutostartEntries() {
    std::vector<AutostartEntry> entries;
    std::set<std::string> names;
    for (const std::string &folder : AutostartFolders()) {
        GDir *dir = g_dir_open(folder.c_str(), 0, nullptr);
        if (dir == nullptr) continue;
        std::vector<std::string> files;
        for (const gchar *name; (name = g_dir_read_name(dir)) != nullptr;) {
            if (g_str_has_suffix(name, ".desktop")) files.push_back(name);
        }
        g_dir_close(dir);
        std::sort(files.begin(), files.end());
        for (const std::string &file : files) {
            if (!names.insert(file).second) continue;
            AutostartEntry entry = JudgeAutostartEntry(folder + "/" + file);
            LookUpItem(entry.path, &entry.name, &entry.icon);
            entries.push_back(entry);
        }
    }
    return entries;
}
