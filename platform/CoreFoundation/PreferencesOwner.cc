/*
 * Reads owners with fstat and hands files over with fchown, skipping the call where nothing needs
 * to change.
 */
#include "PreferencesOwner.h"

#include <CoreFoundation/CFPreferencesFileOps.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace prefs {

namespace {

const _CFPreferencesFileOps &Ops() { return *_CFPreferencesGetFileOps(); }

}  // namespace

bool FolderOwner(int folderFd, Owner &out) {
    struct stat st;
    if (Ops().fstat(folderFd, &st) != 0) return false;
    out = Owner{st.st_uid, st.st_gid};
    return true;
}

bool TakeFolderOwner(int fd, int folderFd) {
    if (geteuid() != 0) return true;  // anyone else's new files are their own, as expected
    Owner owner;
    if (!FolderOwner(folderFd, owner)) return false;
    // What root creates is already root's; only its group may differ from the folder's, and that
    // is left.
    if (owner.uid == 0) return true;
    return Ops().fchown(fd, owner.uid, owner.gid) == 0;
}

bool KeepOwner(int fd, const Owner &owner) {
    struct stat st;
    if (Ops().fstat(fd, &st) != 0) return false;
    if (st.st_uid == owner.uid && st.st_gid == owner.gid) return true;
    if (Ops().fchown(fd, owner.uid, owner.gid) == 0) return true;
    // errno is still fchown's, since geteuid cannot fail; another error, such as EIO, gives false
    // for everyone.
    return geteuid() != 0 && (errno == EPERM || errno == EINVAL);
}

}  // namespace prefs
