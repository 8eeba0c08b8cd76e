/*
 * Test support, not part of the platform: the preferences service reaches
 * the file system only through this table, so that a test can fail or stop
 * any single call (the n-th write, fsync or rename) and check what is left.
 */
#ifndef LOGINNOTICE_CFPREFERENCESFILEOPS_H
#define LOGINNOTICE_CFPREFERENCESFILEOPS_H

#include <sys/stat.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    int (*open)(const char *path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void *buffer, size_t count);
    ssize_t (*write)(int fd, const void *buffer, size_t count);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char *from, const char *to);
    int (*unlink)(const char *path);
    int (*mkdir)(const char *path, mode_t mode);
    int (*flock)(int fd, int operation);
    int (*fstat)(int fd, struct stat *st);
    int (*fchmod)(int fd, mode_t mode);
    int (*lstat)(const char *path, struct stat *st);
    int (*fchown)(int fd, uid_t owner, gid_t group);
} _CFPreferencesFileOps;

/* The table in use; the real system calls unless a test replaced it. */
const _CFPreferencesFileOps *_CFPreferencesGetFileOps(void);
/* Replaces the table (NULL restores the real one). */
void _CFPreferencesSetFileOps(const _CFPreferencesFileOps *ops);

#ifdef __cplusplus
}
#endif

#endif
