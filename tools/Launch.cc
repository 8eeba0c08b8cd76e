#include "Launch.h"

#include "HideWindows.h"
#include "LaunchItem.h"
#include "SpawnDetached.h"
#include "StoredList.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

struct Item {
    std::string path;  // as stored
    bool hide;
};

void Skip(const std::string &what, const std::string &why) {
    std::fprintf(stderr, "loginitems: skipped %s: %s\n", what.c_str(), why.c_str());
}

// The entries of one list that name an item, in list order. Entries that
// name none are reported and left out; false when any was, or when the list
// itself cannot be read.
bool CollectItems(const Scope &scope, std::vector<Item> *items) {
    CFOwned list;
    std::string problem;
    if (!CopyStoredList(scope, &list, &problem)) {
        std::fprintf(stderr, "loginitems: %s; none of its items were started\n", problem.c_str());
        return false;
    }
    bool whole = true;
    for (CFIndex i = 0; i < CountOf(list); i++) {
        CFTypeRef entry = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list.get()), i);
        auto skipEntry = [&](const char *why) {
            Skip("the entry at index " + std::to_string(i) + " of " + ListName(scope), why);
            whole = false;
        };
        CFTypeRef path = CFGetTypeID(entry) == CFDictionaryGetTypeID()
                             ? CFDictionaryGetValue(static_cast<CFDictionaryRef>(entry), CFSTR("Path"))
                             : nullptr;
        std::string text;
        if (path == nullptr || CFGetTypeID(path) != CFStringGetTypeID()) {
            skipEntry("it has no \"Path\" text");
        } else if (!StringToUtf8(static_cast<CFStringRef>(path), &text)) {
            // Cut at the NUL, the path would start another item in its place.
            skipEntry("its path holds a NUL character");
        } else if (text.empty()) {
            skipEntry("its path is empty");
        }
        if (text.empty()) continue;
        CFTypeRef hide = CFDictionaryGetValue(static_cast<CFDictionaryRef>(entry), CFSTR("Hide"));
        items->push_back({text, hide == kCFBooleanTrue});
    }
    return whole;
}

// Entries are meant to hold full paths; one that does not is taken from the
// home folder, where a login starts, rather than from wherever this runs.
bool FullPath(const std::string &path, std::string *full) {
    if (path[0] == '/') {
        *full = path;
        return true;
    }
    const char *home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return false;
    *full = std::string(home) + (std::string(home).back() == '/' ? "" : "/") + path;
    return true;
}

// What makes two listings the same item: "X.app", "X.app/" and a link to
// X.app all start the same program. A path that does not resolve is its own.
std::string Identity(const std::string &full) {
    char *real = ::realpath(full.c_str(), nullptr);
    if (real == nullptr) return full;
    std::string identity = real;
    std::free(real);
    return identity;
}

}  // namespace

ExitStatus LaunchLoginItems(bool dryRun) {
    // A session manager names the autostart program it runs, and startup
    // notification the launch it tracks; both belong to this run, and an
    // item that took them over would pose as the launcher.
    unsetenv("DESKTOP_AUTOSTART_ID");
    unsetenv("DESKTOP_STARTUP_ID");
    std::vector<Item> items;
    bool whole = CollectItems(ScopeFor(true), &items);
    whole = CollectItems(ScopeFor(false), &items) && whole;

    std::set<std::string> seen;
    std::vector<pid_t> hidden;
    for (const Item &item : items) {
        std::string full;
        if (!FullPath(item.path, &full)) {
            Skip(item.path, "it is not a full path and HOME is not set");
            whole = false;
            continue;
        }
        if (!seen.insert(Identity(full)).second) continue;
        LaunchCommand command;
        std::string problem = ResolveLaunchItem(full, &command);
        if (!problem.empty()) {
            Skip(item.path, problem);
            whole = false;
            continue;
        }
        if (dryRun) {
            std::string line = item.path + ": " + DescribeLaunchCommand(command);
            if (!command.folder.empty()) line += " (in " + command.folder + ")";
            if (item.hide) line += " (hidden)";
            std::printf("%s\n", line.c_str());
            continue;
        }
        pid_t pid = 0;
        problem = SpawnDetached(command, &pid);
        if (!problem.empty()) {
            Skip(item.path, "cannot start " + command.program + ": " + problem);
            whole = false;
            continue;
        }
        if (item.hide) hidden.push_back(pid);
    }
    if (!hidden.empty()) {
        std::string problem = StartHidingWindows(hidden);
        if (!problem.empty()) {
            std::fprintf(stderr, "loginitems: the items flagged Hide start shown: %s\n", problem.c_str());
        }
    }
    return whole ? kExitSuccess : kExitFailure;
}
