#include "StaleTemporaries.h"

#include <CoreFoundation/CFPreferencesFileOps.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

namespace prefs {

namespace {

std::string BaseName(const std::string &path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

std::string TemporaryName(const std::string &path, const std::string &random) {
    return "." + BaseName(path) + "." + random + ".tmp";
}

bool IsTemporaryName(const std::string &name, const std::string &path) {
    const std::string prefix = "." + BaseName(path) + ".";
    const std::string suffix = ".tmp";
    if (name.size() != prefix.size() + kTemporaryRandomLength + suffix.size()) return false;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    for (size_t i = prefix.size(); i < prefix.size() + kTemporaryRandomLength; i++)
        if (name[i] == '\0' || std::strchr(kTemporaryDigits, name[i]) == nullptr) return false;
    return true;
}

void RemoveStaleTemporaries(const std::string &folder, const std::string &path) {
    const _CFPreferencesFileOps &ops = *_CFPreferencesGetFileOps();
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> stale;
    while (struct dirent *entry = readdir(dir)) {
        if (IsTemporaryName(entry->d_name, path)) stale.push_back(folder + "/" + entry->d_name);
    }
    closedir(dir);
    for (const std::string &file : stale) {
        // Never a folder, a link or anything else someone put there under
        // such a name.
        struct stat st;
        if (ops.lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ops.unlink(file.c_str());
    }
}

}  // namespace prefs
