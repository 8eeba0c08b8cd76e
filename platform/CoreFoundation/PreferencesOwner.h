// Who owns what the service writes. Root editing a user's preferences (sudo
// keeps the user's XDG_CONFIG_HOME) must leave them the user's: a file,
// folder or lock file owned by root there would lock the user out of their
// own list. Owners come from descriptors, never from paths, which someone
// could change between the look and the use. Calls go through the table of
// CFPreferencesFileOps.h.
#ifndef LOGINNOTICE_PREFERENCESOWNER_H
#define LOGINNOTICE_PREFERENCESOWNER_H

#include <sys/types.h>

namespace prefs {

struct Owner {
    uid_t uid;
    gid_t gid;
};

// The owner of the folder at folderFd; false when it cannot be found.
bool FolderOwner(int folderFd, Owner &out);

// For a file or folder just created at fd inside the folder at folderFd:
// when root creates it inside a folder owned by someone else, it takes that
// folder's owner and group. False (errno set) when that change fails.
bool TakeFolderOwner(int fd, int folderFd);

// Gives the file at fd the owner and group of the file it replaces. A writer
// other than root may not give files away (or may lack the group): the file
// then stays its own, as it always was. False (errno set) when root fails.
bool KeepOwner(int fd, const Owner &owner);

}  // namespace prefs

#endif
