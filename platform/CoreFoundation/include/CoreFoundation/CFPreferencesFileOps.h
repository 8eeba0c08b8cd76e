/*
 * Test support, not part of the platform: the preferences service reaches
 * the file system only through this table, so that a test can fail or stop
 * any single call (the n-th write, fsync or rename) and check what is left.
 * The one exception: a lock wait given up after its timeout closes its
 * descriptor with the real close, since the table it started with may be a
 * test's that is gone by then.
 */
#ifndef LOGINNOTICE_CFPREFERENCESFILEOPS_H
#define LOGINNOTICE_CFPREFERENCESFILEOPS_H

#include <sys/stat.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    /* Reading /proc/locks and /etc/machine-id. */
    int (*open)(const char *path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void *buffer, size_t count);
    ssize_t (*write)(int fd, const void *buffer, size_t count);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*flock)(int fd, int operation);
    int (*fstat)(int fd, struct stat *st);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    /* Every step in a domain's folder is relative to its descriptor. */
    int (*openat)(int dirfd, const char *path, int flags, mode_t mode);
    int (*mkdirat)(int dirfd, const char *path, mode_t mode);
    int (*renameat)(int fromDirfd, const char *from, int toDirfd, const char *to);
    int (*unlinkat)(int dirfd, const char *path, int flags);
    int (*fstatat)(int dirfd, const char *path, struct stat *st, int flags);
    ssize_t (*readlinkat)(int dirfd, const char *path, char *buffer, size_t size);
    /* The entries of an open folder, as getdents64 gives them. */
    ssize_t (*getdents)(int fd, void *buffer, size_t count);
} _CFPreferencesFileOps;

/* The table in use; the real system calls unless a test replaced it. */
const _CFPreferencesFileOps *_CFPreferencesGetFileOps(void);
/* Replaces the table (NULL restores the real one). */
void _CFPreferencesSetFileOps(const _CFPreferencesFileOps *ops);

#ifdef __cplusplus
}
#endif

#endif
