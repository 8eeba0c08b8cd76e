#include "UserFiles.h"

#include "DeliveryRecord.h"
#include "StoredList.h"
#include "TrustedList.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <grp.h>
#include <unistd.h>

namespace {

// Root's own groups, to take back after each user.
std::vector<gid_t> RootGroups() {
    int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<size_t>(count) : 0);
    if (count > 0 && getgroups(count, groups.data()) != count) groups.clear();
    return groups;
}

std::string Errno(const char *what) { return std::string(what) + ": " + std::strerror(errno); }

// The service's words are for a user reading their own list; root reads
// them of someone else's.
std::string OfTheUser(std::string problem) {
    const std::string yours = "your login-item list";
    size_t at = problem.find(yours);
    if (at != std::string::npos) problem.replace(at, yours.size(), "the user's login-item list");
    return problem;
}

}  // namespace

bool ReadUserFiles(const LoginUser &user, UserFiles *files, std::string *error) {
    static const std::vector<gid_t> rootGroups = RootGroups();
    static const gid_t rootGroup = getegid();
    *files = UserFiles();
    std::string config = user.home + "/.config";
    if (setenv("XDG_CONFIG_HOME", config.c_str(), 1) != 0 || setenv("HOME", user.home.c_str(), 1) != 0) {
        *error = Errno("cannot set the user's folders");
        return false;
    }
    // Groups and group first: once the uid is the user's, they could not
    // be set. The real and saved ids stay root's, so all is taken back.
    if (setgroups(user.groups.size(), user.groups.data()) != 0 || setegid(user.gid) != 0 ||
        seteuid(user.uid) != 0) {
        *error = Errno("cannot take the identity of a user");
        return false;
    }
    Scope scope = ScopeFor(false);
    // The rule of the user's own login: folders and file the user's or
    // root's, writable by nobody else; a list that fails it is what the
    // user's login would not read either.
    RequireTrustedList(scope);
    std::string problem;
    if (!CheckListTrusted(scope, &problem)) {
        files->reason = OfTheUser(problem);
    } else if (!CopyStoredList(scope, &files->list, &problem) ||
               !CopyDeliveryRecord(scope, &files->record, &problem)) {
        files->reason = OfTheUser(problem);
    } else {
        files->readable = true;
    }
    if (seteuid(0) != 0 || setegid(rootGroup) != 0 || setgroups(rootGroups.size(), rootGroups.data()) != 0) {
        *error = Errno("cannot take back root's identity");
        return false;
    }
    return true;
}
