// Whether what a login item starts may be believed: the rule that guards a
// list guards the files it names, since whoever can change those chooses
// what runs as the user (or as every user, for the all-users list).
#ifndef LOGINNOTICE_LAUNCHPLAN_ITEMTRUST_H
#define LOGINNOTICE_LAUNCHPLAN_ITEMTRUST_H

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// Who may own the files of an item: root, and for the user's own list the
// user it is started for.
struct ItemOwners {
    bool allUsers;
    uid_t user;
};

// The owners for an item of the all-users list, or of the effective user's.
ItemOwners OwnersFor(bool allUsers);

// Checks one file or folder as st describes it (from fstat or stat): owned
// by one of owners and writable by no group or others (a root-owned folder
// with the sticky bit passes); with program, the file that runs, not
// setuid or setgid. False with *error naming path and why ("PATH is owned
// by uid N, not root", "PATH is writable by others", "PATH is setuid").
[[nodiscard]] bool CheckItemFile(const std::string &path, const struct stat &st, const ItemOwners &owners,
                                 bool program, std::string *error);

// Checks the owner of a symbolic link whose lstat is st: whoever owns a link
// chooses where it leads, so it must be owned as the file would be. False
// with *error ("PATH is a symbolic link of uid N, not root; it is not
// followed").
[[nodiscard]] bool CheckLinkOwner(const std::string &path, const struct stat &st, const ItemOwners &owners,
                                  std::string *error);

#endif
