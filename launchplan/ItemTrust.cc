#include "ItemTrust.h"

#include "ShownText.h"

#include <unistd.h>

ItemOwners OwnersFor(bool allUsers) { return {allUsers, ::geteuid()}; }

namespace {

[[nodiscard]] bool CheckOwner(const std::string &path, const struct stat &st, const ItemOwners &owners,
                              std::string *error) {
    if (st.st_uid == 0 || (!owners.allUsers && st.st_uid == owners.user)) return true;
    std::string wanted = owners.allUsers || owners.user == 0
                             ? "root"
                             : "you (uid " + std::to_string(owners.user) + ") or root";
    *error = ShownPath(path) + " is owned by uid " + std::to_string(st.st_uid) + ", not " + wanted;
    return false;
}

}  // namespace

bool CheckItemFile(const std::string &path, const struct stat &st, const ItemOwners &owners, bool program,
                   std::string *error) {
    if (!CheckOwner(path, st, owners, error)) return false;
    // Others may add to a sticky folder of root's, but not replace what is
    // root's in it; what they add fails the owner check.
    bool stickyOfRoot = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0 && st.st_uid == 0;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !stickyOfRoot) {
        *error = ShownPath(path) + " is writable by " + ((st.st_mode & S_IWOTH) != 0 ? "others" : "its group");
        return false;
    }
    // A login starts items with the user's own rights, never with another's.
    if (program && S_ISREG(st.st_mode) && (st.st_mode & (S_ISUID | S_ISGID)) != 0) {
        *error = ShownPath(path) + " is " + ((st.st_mode & S_ISUID) != 0 ? "setuid" : "setgid");
        return false;
    }
    return true;
}

bool CheckLinkOwner(const std::string &path, const struct stat &st, const ItemOwners &owners, std::string *error) {
    if (st.st_uid == 0 || (!owners.allUsers && st.st_uid == owners.user)) return true;
    std::string wanted = owners.allUsers || owners.user == 0 ? "root" : "you or root";
    *error = ShownPath(path) + " is a symbolic link of uid " + std::to_string(st.st_uid) + ", not " + wanted +
             "; it is not followed";
    return false;
}
