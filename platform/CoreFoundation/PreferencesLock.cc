#include "PreferencesLock.h"

#include "PreferencesOwner.h"

#include <CoreFoundation/CFPreferencesFileOps.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace prefs {

namespace {

const _CFPreferencesFileOps &Ops() { return *_CFPreferencesGetFileOps(); }

// Whoever may open the lock file may flock it, and so stall every writer:
// only the owner, and the group when the group may write the list too.
mode_t LockMode(const std::string &path) {
    struct stat st;
    if (Ops().lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWGRP) != 0) return 0660;
    return 0600;
}

// Tightens a lock file that others may open (left so by earlier versions,
// which made it as readable as the list) and, for root, gives one in another
// user's folder to that user. Never through a second hard link, which could
// be someone else's file. A mode that cannot be changed is left (the wait
// is bounded); a lock file root cannot give to the folder's owner fails,
// since left root's it would keep that user from changing their own list.
bool Tidy(int fd, const std::string &folder, mode_t mode) {
    struct stat st;
    if (Ops().fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return true;
    Owner owner;
    if (geteuid() == 0 && FolderOwner(folder, owner) && owner.uid != 0 && st.st_uid != owner.uid &&
        Ops().fchown(fd, owner.uid, owner.gid) != 0)
        return false;
    if ((st.st_mode & 07777) != mode && (geteuid() == 0 || st.st_uid == geteuid())) Ops().fchmod(fd, mode);
    return true;
}

std::string LockedText(int fd) {
    long pid = LockHolder(fd);
    std::string text = "it is locked by another process";
    if (pid > 0) text += " (pid " + std::to_string(pid) + ")";
    return text;
}

}  // namespace

int Lock(const std::string &folder, const std::string &path, int timeoutMs, std::string *problem) {
    std::string lockPath = path + ".lock";
    const mode_t mode = LockMode(path);
    int fd = Ops().open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0) {
        *problem = std::strerror(errno);
        return -1;
    }
    if (!Tidy(fd, folder, mode)) {
        *problem = std::strerror(errno);
        Ops().close(fd);
        return -1;
    }
    // Polled rather than a blocking flock, which no timer can end without
    // a signal handler the library has no business installing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::microseconds(500);
    for (;;) {
        if (Ops().flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            *problem = std::strerror(errno);
            break;
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            *problem = LockedText(fd);
            break;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
    Ops().close(fd);
    return -1;
}

void Unlock(int fd) {
    if (fd >= 0) Ops().close(fd);  // closing the descriptor drops the lock
}

long LockHolder(int fd) {
    struct stat st;
    if (Ops().fstat(fd, &st) != 0) return 0;
    FILE *locks = std::fopen("/proc/locks", "re");
    if (locks == nullptr) return 0;
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; waiters show as
    // "1: -> FLOCK ..." and are not holders.
    long holder = 0;
    char line[256];
    while (holder == 0 && std::fgets(line, sizeof line, locks) != nullptr) {
        char kind[16], arrow[4];
        long pid;
        unsigned devMajor, devMinor;
        unsigned long inode;
        if (std::sscanf(line, "%*d: %3s", arrow) == 1 && std::strcmp(arrow, "->") == 0) continue;
        if (std::sscanf(line, "%*d: %15s %*s %*s %ld %x:%x:%lu", kind, &pid, &devMajor, &devMinor, &inode) != 5) continue;
        if (std::strcmp(kind, "FLOCK") != 0) continue;
        if (devMajor == major(st.st_dev) && devMinor == minor(st.st_dev) && inode == st.st_ino && pid > 0) holder = pid;
    }
    std::fclose(locks);
    return holder;
}

}  // namespace prefs
