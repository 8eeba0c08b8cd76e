#include <CoreFoundation/CFPreferencesFileOps.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int RealOpen(const char *path, int flags, mode_t mode) { return ::open(path, flags, mode); }

const _CFPreferencesFileOps kRealOps = {
    RealOpen, ::read, ::write, ::fsync, ::close, ::rename, ::unlink, ::mkdir, ::flock, ::fstat, ::fchmod, ::lstat, ::fchown,
};

const _CFPreferencesFileOps *gOps = &kRealOps;

}  // namespace

extern "C" {

const _CFPreferencesFileOps *_CFPreferencesGetFileOps(void) { return gOps; }

void _CFPreferencesSetFileOps(const _CFPreferencesFileOps *ops) { gOps = ops != nullptr ? ops : &kRealOps; }

}
