#include "LoginUsers.h"

#include "ShownText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

namespace {

// UID_MIN or UID_MAX as /etc/login.defs sets it, else fallback.
uid_t LoginDefsValue(const std::string &name, uid_t fallback) {
    std::ifstream defs("/etc/login.defs");
    std::string line;
    uid_t value = fallback;
    while (std::getline(defs, line)) {
        std::istringstream words(line);
        std::string key, number;
        if (!(words >> key >> number) || key != name) continue;
        char *end = nullptr;
        errno = 0;
        unsigned long parsed = std::strtoul(number.c_str(), &end, 10);
        if (errno == 0 && end != number.c_str() && *end == '\0') value = static_cast<uid_t>(parsed);
    }
    return value;
}

// Shells that refuse a login, by their last component.
bool IsLoginShell(const char *shell) {
    std::string name = shell != nullptr ? shell : "";
    if (name.empty()) return true;  // the system's default shell
    name = name.substr(name.find_last_of('/') + 1);
    return name != "nologin" && name != "false" && name != "true" && name != "sync" && name != "shutdown" &&
           name != "halt";
}

// A home that is not there is no home; one root cannot look into (a
// network file system) is, and reading it as its user may work.
bool HasHome(const char *home) {
    struct stat st;
    if (home == nullptr || home[0] != '/') return false;
    if (::stat(home, &st) != 0) return errno != ENOENT && errno != ENOTDIR;
    return S_ISDIR(st.st_mode);
}

// The supplementary groups of every user, by name, read in one pass
// rather than once a user.
std::unordered_map<std::string, std::vector<gid_t>> GroupsByMember() {
    std::unordered_map<std::string, std::vector<gid_t>> groups;
    setgrent();
    while (struct group *group = getgrent()) {
        for (char **member = group->gr_mem; member != nullptr && *member != nullptr; member++) {
            groups[*member].push_back(group->gr_gid);
        }
    }
    endgrent();
    return groups;
}

LoginUser MakeUser(const struct passwd &entry, const std::unordered_map<std::string, std::vector<gid_t>> &groups) {
    LoginUser user{entry.pw_name, entry.pw_uid, entry.pw_gid, entry.pw_dir, {entry.pw_gid}};
    auto found = groups.find(user.name);
    if (found != groups.end()) {
        for (gid_t gid : found->second) {
            if (gid != entry.pw_gid) user.groups.push_back(gid);
        }
    }
    return user;
}

}  // namespace

bool FindLoginUsers(const std::string &only, std::vector<LoginUser> *users, std::string *error) {
    users->clear();
    auto groups = GroupsByMember();
    if (!only.empty()) {
        struct passwd *entry = getpwnam(only.c_str());
        if (entry == nullptr) {
            *error = "no user is named " + ShownPath(only);
            return false;
        }
        users->push_back(MakeUser(*entry, groups));
        return true;
    }
    uid_t lowest = LoginDefsValue("UID_MIN", 1000), highest = LoginDefsValue("UID_MAX", 60000);
    setpwent();
    while (struct passwd *entry = getpwent()) {
        if (entry->pw_uid < lowest || entry->pw_uid > highest || !IsLoginShell(entry->pw_shell) ||
            !HasHome(entry->pw_dir)) {
            continue;
        }
        users->push_back(MakeUser(*entry, groups));
    }
    endpwent();
    return true;
}
