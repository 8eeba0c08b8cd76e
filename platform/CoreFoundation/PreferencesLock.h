// The domain's lock: an exclusive flock on "<file>.lock" beside the domain
// file, shared by every process that writes it. The wait for it is bounded,
// so a process that holds it for ever (or a user who locks root's file)
// makes writers fail instead of hang. Calls go through the table of
// CFPreferencesFileOps.h.
#ifndef LOGINNOTICE_PREFERENCESLOCK_H
#define LOGINNOTICE_PREFERENCESLOCK_H

#include <string>

namespace prefs {

inline constexpr int kDefaultLockTimeoutMs = 10000;

// Takes the lock of the domain file name, in the folder at folderFd,
// waiting up to timeoutMs. The descriptor to pass to Unlock, or -1 with *problem set to
// why: "it is locked by another process (pid N)" or the failed call's errno
// text.
int Lock(int folderFd, const std::string &name, int timeoutMs, std::string *problem);
void Unlock(int fd);

// The pid holding a flock on the file at fd, from /proc/locks; 0 when it
// cannot be told.
long LockHolder(int fd);

}  // namespace prefs

#endif
