/*
 * Holds one process-wide pointer to the table of file calls, which starts at the real system calls
 * and stays there until another table is set.
 */
#include <CoreFoundation/CFPreferencesFileOps.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// open is variadic, so the table needs a wrapper with a fixed signature.
int RealOpen(const char *path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int RealOpenat(int dirfd, const char *path, int flags, mode_t mode) { return ::openat(dirfd, path, flags, mode); }
ssize_t RealGetdents(int fd, void *buffer, size_t count) { return ::getdents64(fd, buffer, count); }

const _CFPreferencesFileOps kRealOps = {
    RealOpen, ::read,     ::write,    ::fsync,    ::close,   ::flock,      ::fstat,     ::fchmod, ::fchown,
    RealOpenat, ::mkdirat, ::renameat, ::unlinkat, ::fstatat, ::readlinkat, RealGetdents,
};

const _CFPreferencesFileOps *gOps = &kRealOps;

}  // namespace

extern "C" {

const _CFPreferencesFileOps *_CFPreferencesGetFileOps(void) { return gOps; }

// Only the pointer is kept, so a table must outlive its use.
void _CFPreferencesSetFileOps(const _CFPreferencesFileOps *ops) { gOps = ops != nullptr ? ops : &kRealOps; }

}
