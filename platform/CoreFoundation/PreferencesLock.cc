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
#include <condition_variable>
#include <memory>
#include <string>
#include <mutex>
#include <system_error>
#include <thread>

namespace prefs {

namespace {

const _CFPreferencesFileOps &Ops() { return *_CFPreferencesGetFileOps(); }

// Whoever may open the lock file may flock it, and so stall every writer:
// only the owner, and the group when the group may write the list too.
mode_t LockMode(int folderFd, const std::string &name) {
    struct stat st;
    if (Ops().fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWGRP) != 0) return 0660;
    return 0600;
}

// Tightens a lock file that others may open (left so by earlier versions,
// which made it as readable as the list) and, for root, gives one in another
// user's folder to that user. Never through a second hard link, which could
// be someone else's file. A mode that cannot be changed is left (the wait
// is bounded); a lock file root cannot give to the folder's owner fails,
// since left root's it would keep that user from changing their own list.
bool Tidy(int fd, int folderFd, mode_t mode) {
    struct stat st;
    if (Ops().fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return true;
    Owner owner;
    if (geteuid() == 0 && FolderOwner(folderFd, owner) && owner.uid != 0 && st.st_uid != owner.uid &&
        Ops().fchown(fd, owner.uid, owner.gid) != 0)
        return false;
    if ((st.st_mode & 07777) != mode && (geteuid() == 0 || st.st_uid == geteuid())) Ops().fchmod(fd, mode);
    return true;
}

std::string LockedText(int folderFd, const std::string &lockName) {
    long pid = 0;
    int fd = Ops().openat(folderFd, lockName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0);
    if (fd >= 0) {
        pid = LockHolder(fd);
        Ops().close(fd);
    }
    std::string text = "it is locked by another process";
    if (pid > 0) text += " (pid " + std::to_string(pid) + ")";
    return text;
}

// A blocking flock, not polling: the kernel wakes a blocked waiter as soon
// as the lock is free, while a poller asleep between tries loses it, again
// and again, to a writer that takes it straight back. No timer can end a
// blocking flock without a signal handler, which a library has no business
// installing, so the wait runs in a thread of its own that is given up
// after the timeout; should it get the lock later, it drops it at once.
struct Wait {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    bool locked = false;
};

bool WaitForLock(int fd, int timeoutMs) {
    auto wait = std::make_shared<Wait>();
    try {
        std::thread([wait, fd] {
            int result;
            do {
                result = Ops().flock(fd, LOCK_EX);
            } while (result != 0 && errno == EINTR);
            std::lock_guard<std::mutex> guard(wait->mutex);
            if (wait->abandoned) {
                // The table of calls may be a test's that is gone by now.
                ::close(fd);
                return;
            }
            wait->done = true;
            wait->locked = result == 0;
            wait->finished.notify_one();
        }).detach();
    } catch (const std::system_error &) {
        Ops().close(fd);
        return false;
    }
    std::unique_lock<std::mutex> guard(wait->mutex);
    wait->finished.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return wait->done; });
    if (wait->done) {
        if (wait->locked) return true;
        Ops().close(fd);
        return false;
    }
    wait->abandoned = true;
    return false;
}

}  // namespace

int Lock(int folderFd, const std::string &name, int timeoutMs, std::string *problem) {
    std::string lockName = name + ".lock";
    const mode_t mode = LockMode(folderFd, name);
    int fd = Ops().openat(folderFd, lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0) {
        *problem = std::strerror(errno);
        return -1;
    }
    if (!Tidy(fd, folderFd, mode)) {
        *problem = std::strerror(errno);
        Ops().close(fd);
        return -1;
    }
    for (;;) {
        if (Ops().flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        if (errno != EINTR) break;
    }
    if (errno != EWOULDBLOCK) {
        *problem = std::strerror(errno);
        Ops().close(fd);
        return -1;
    }
    if (WaitForLock(fd, timeoutMs)) return fd;
    // The waiting thread owns the descriptor now and closes it.
    *problem = LockedText(folderFd, lockName);
    return -1;
}

void Unlock(int fd) {
    if (fd >= 0) Ops().close(fd);  // closing the descriptor drops the lock
}

long LockHolder(int fd) {
    struct stat st;
    if (Ops().fstat(fd, &st) != 0) return 0;
    int locks = Ops().open("/proc/locks", O_RDONLY | O_CLOEXEC, 0);
    if (locks < 0) return 0;
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; waiters show as
    // "1: -> FLOCK ..." and are not holders.
    long holder = 0;
    std::string text;
    char chunk[4096];
    for (ssize_t n; holder == 0 && (n = Ops().read(locks, chunk, sizeof chunk)) > 0;) {
        text.append(chunk, static_cast<size_t>(n));
        for (size_t end; holder == 0 && (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1)) {
            std::string line = text.substr(0, end);
            char kind[16], arrow[4];
            long pid;
            unsigned devMajor, devMinor;
            unsigned long inode;
            if (std::sscanf(line.c_str(), "%*d: %3s", arrow) == 1 && std::strcmp(arrow, "->") == 0) continue;
            if (std::sscanf(line.c_str(), "%*d: %15s %*s %*s %ld %x:%x:%lu", kind, &pid, &devMajor, &devMinor,
                            &inode) != 5)
                continue;
            if (std::strcmp(kind, "FLOCK") != 0) continue;
            if (devMajor == major(st.st_dev) && devMinor == minor(st.st_dev) && inode == st.st_ino && pid > 0)
                holder = pid;
        }
    }
    Ops().close(locks);
    return holder;
}

}  // namespace prefs
