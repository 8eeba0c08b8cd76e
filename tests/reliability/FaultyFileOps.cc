/*
 * Wrappers around the preferences service's file operations count their calls through Inject,
 * which may fail them with a chosen errno; otherwise they normally forward to the real table.
 * Successful calls that finish a stage of replacing a file report it to Step, which runs the hook
 * and may end the process. CreatedFile remembers the new file's descriptor and name, and the
 * write, sync, close and unlink wrappers consult them. All of this shares gState, which the
 * constructor resets, so failures, stops and hooks must be requested after construction.
 */
#include "FaultyFileOps.h"

#include <CoreFoundation/CFPreferencesFileOps.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Relies on kGetdents being the last FileOp; an enumerator added after it would index past the end
// of calls.
constexpr int kOpCount = static_cast<int>(FileOp::kGetdents) + 1;

struct State {
    const _CFPreferencesFileOps *real = nullptr;
    int calls[kOpCount] = {};
    FileOp failOp = FileOp::kOpen;
    int failAt = 0;  // 0: fail nothing
    int failError = 0;
    bool failed = false;
    bool stopping = false;
    WriteStep stopAt = WriteStep::kLocked;
    int stopStatus = 0;
    bool skipLocking = false;
    void (*hook)(WriteStep) = nullptr;
    int tempFd = -1;  // the new file's descriptor while it is open
    std::string tempPath;  // the last new file this process made
    size_t maxWrite = 0;  // 0: no limit
};

// Global because the table holds plain functions, with no argument that could carry an object. A
// forked child works on its own copy, so counts and settings are not shared between processes.
State gState;

// Counts the call; true when this one is to fail (errno is set).
bool Inject(FileOp op) {
    // Calls that go through are counted too, and only an exact match fails: with op kWrite and n
    // 2, the first write passes, the second fails and the third passes again.
    int n = ++gState.calls[static_cast<int>(op)];
    if (gState.failAt == 0 || op != gState.failOp || n != gState.failAt) return false;
    gState.failed = true;
    errno = gState.failError;
    return true;
}

void Step(WriteStep step) {
    // _exit runs no destructors or exit handlers, so the files stay on disk just as the finished
    // step left them.
    if (gState.hook != nullptr) gState.hook(step);
    if (gState.stopping && step == gState.stopAt) _exit(gState.stopStatus);
}

// Looks only at the ending, so full paths and bare names both work. Something must precede the
// suffix: "a.tmp" passes, ".tmp" alone does not.
bool IsTemp(const char *path) {
    size_t n = std::strlen(path);
    return n > 4 && std::strcmp(path + n - 4, ".tmp") == 0;
}

// The new file of a write is the one named like a temporary.
void CreatedFile(int fd, const char *path, int flags) {
    if (fd >= 0 && (flags & O_CREAT) != 0 && IsTemp(path)) {
        gState.tempFd = fd;
        gState.tempPath = path;
        Step(WriteStep::kTempCreated);
    }
}

int Open(const char *path, int flags, mode_t mode) {
    if (Inject(FileOp::kOpen)) return -1;
    int fd = gState.real->open(path, flags, mode);
    CreatedFile(fd, path, flags);
    return fd;
}

ssize_t Read(int fd, void *buffer, size_t count) {
    if (Inject(FileOp::kRead)) return -1;
    return gState.real->read(fd, buffer, count);
}

ssize_t Write(int fd, const void *buffer, size_t count) {
    if (Inject(FileOp::kWrite)) return -1;
    // Two bytes are the least that can be halved, since 1 / 2 would write nothing. Of 100 bytes,
    // 50 are written and Step then ends the process, so the full write below is not reached.
    if (fd == gState.tempFd && gState.stopping && gState.stopAt == WriteStep::kHalfWritten && count > 1) {
        gState.real->write(fd, buffer, count / 2);
        Step(WriteStep::kHalfWritten);
    }
    if (gState.maxWrite != 0) count = std::min(count, gState.maxWrite);
    ssize_t n = gState.real->write(fd, buffer, count);
    if (fd == gState.tempFd && n == static_cast<ssize_t>(count)) Step(WriteStep::kWritten);
    return n;
}

int Fsync(int fd) {
    if (Inject(FileOp::kFsync)) return -1;
    int result = gState.real->fsync(fd);
    // Any descriptor other than the open temporary's is taken for the folder's.
    if (result == 0) Step(fd == gState.tempFd ? WriteStep::kSynced : WriteStep::kFolderSynced);
    return result;
}

int Close(int fd) {
    // Forgotten before the failure check, because the descriptor is closed on both paths. The
    // system may give the same number to the next file opened, whose writes and syncs would then
    // pass for the temporary's.
    if (fd == gState.tempFd) gState.tempFd = -1;
    if (Inject(FileOp::kClose)) {
        // The real close may change errno, so the injected value is kept and put back.
        int error = errno;
        gState.real->close(fd);
        errno = error;
        return -1;
    }
    return gState.real->close(fd);
}

int Flock(int fd, int operation) {
    if (Inject(FileOp::kFlock)) return -1;
    int result = gState.skipLocking ? 0 : gState.real->flock(fd, operation);
    // Testing the bit also matches LOCK_EX | LOCK_NB; unlocking and shared locks report no step.
    if (result == 0 && (operation & LOCK_EX) != 0) Step(WriteStep::kLocked);
    return result;
}

int Fstat(int fd, struct stat *st) {
    if (Inject(FileOp::kFstat)) return -1;
    return gState.real->fstat(fd, st);
}

int Fchmod(int fd, mode_t mode) {
    if (Inject(FileOp::kFchmod)) return -1;
    return gState.real->fchmod(fd, mode);
}

int Fchown(int fd, uid_t owner, gid_t group) {
    if (Inject(FileOp::kFchown)) return -1;
    return gState.real->fchown(fd, owner, group);
}

int Openat(int dirfd, const char *path, int flags, mode_t mode) {
    if (Inject(FileOp::kOpenat)) return -1;
    int fd = gState.real->openat(dirfd, path, flags, mode);
    CreatedFile(fd, path, flags);
    return fd;
}

int Mkdirat(int dirfd, const char *path, mode_t mode) {
    if (Inject(FileOp::kMkdirat)) return -1;
    return gState.real->mkdirat(dirfd, path, mode);
}

int Renameat(int fromDirfd, const char *from, int toDirfd, const char *to) {
    if (Inject(FileOp::kRenameat)) return -1;
    int result = gState.real->renameat(fromDirfd, from, toDirfd, to);
    if (result == 0) Step(WriteStep::kRenamed);
    return result;
}

int Unlinkat(int dirfd, const char *path, int flags) {
    if (Inject(FileOp::kUnlinkat)) return -1;
    // Compares with the exact text the file was created under. A refusal here has already been
    // counted by Inject but does not make Failed() true.
    if (gState.skipLocking && IsTemp(path) && gState.tempPath != path) {
        errno = EPERM;
        return -1;
    }
    return gState.real->unlinkat(dirfd, path, flags);
}

int Fstatat(int dirfd, const char *path, struct stat *st, int flags) {
    if (Inject(FileOp::kFstatat)) return -1;
    return gState.real->fstatat(dirfd, path, st, flags);
}

ssize_t Readlinkat(int dirfd, const char *path, char *buffer, size_t size) {
    if (Inject(FileOp::kReadlinkat)) return -1;
    return gState.real->readlinkat(dirfd, path, buffer, size);
}

ssize_t Getdents(int fd, void *buffer, size_t count) {
    if (Inject(FileOp::kGetdents)) return -1;
    return gState.real->getdents(fd, buffer, count);
}

// Filled by position, so the order must follow the fields of the struct. Read and Getdents have
// the same signature, so swapping those two would still compile.
const _CFPreferencesFileOps kFaultyOps = {Open,    Read,     Write,    Fsync,    Close,   Flock,
                                          Fstat,   Fchmod,   Fchown,   Openat,   Mkdirat, Renameat,
                                          Unlinkat, Fstatat, Readlinkat, Getdents};

}  // namespace

const char *FileOpName(FileOp op) {
    // Indexed by the enumerator's value, so the names must keep the order of FileOp.
    static const char *const kNames[kOpCount] = {"open",     "read",     "write",   "fsync",   "close",
                                                 "flock",    "fstat",    "fchmod",  "fchown",  "openat",
                                                 "mkdirat",  "renameat", "unlinkat", "fstatat", "readlinkat",
                                                 "getdents"};
    return kNames[static_cast<int>(op)];
}

const char *WriteStepName(WriteStep step) {
    static const char *const kNames[] = {"Locked", "TempCreated", "HalfWritten", "Written",
                                         "Synced", "Renamed",     "FolderSynced"};
    return kNames[static_cast<int>(step)];
}

FaultyFileOps::FaultyFileOps() {
    // The default table goes back first so that real cannot end up pointing at kFaultyOps, which
    // would make each wrapper call itself without end. gState must be complete before the last
    // line, as the wrappers call through real.
    _CFPreferencesSetFileOps(nullptr);
    gState = State{};
    gState.real = _CFPreferencesGetFileOps();
    _CFPreferencesSetFileOps(&kFaultyOps);
}

FaultyFileOps::~FaultyFileOps() { _CFPreferencesSetFileOps(nullptr); }

// n counts from construction, not from this call: after three writes, asking for the second one
// never fires. A later request replaces the earlier one.
void FaultyFileOps::FailNth(FileOp op, int n, int error) {
    gState.failOp = op;
    gState.failAt = n;
    gState.failError = error;
}

void FaultyFileOps::StopAt(WriteStep step, int status) {
    gState.stopping = true;
    gState.stopAt = step;
    gState.stopStatus = status;
}

void FaultyFileOps::ShortWrites(size_t max) { gState.maxWrite = max; }

void FaultyFileOps::SkipLocking() { gState.skipLocking = true; }

void FaultyFileOps::OnStep(void (*hook)(WriteStep)) { gState.hook = hook; }

int FaultyFileOps::Calls(FileOp op) const { return gState.calls[static_cast<int>(op)]; }

bool FaultyFileOps::Failed() const { return gState.failed; }

std::vector<std::string> TempFiles(const std::string &folder) {
    std::vector<std::string> temps;
    // The length test demands a character between the leading dot and the suffix: ".a.tmp" has 6
    // characters and is listed, "..tmp" has 5 and is not.
    for (const std::string &name : FolderEntries(folder))
        if (name.size() > 5 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0) temps.push_back(name);
    return temps;
}
