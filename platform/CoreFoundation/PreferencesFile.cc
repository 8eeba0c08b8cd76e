/*
 * Reads a preferences domain file into a parsed dictionary, and replaces one through a temporary
 * file renamed over it. Reading looks at the name first, opens it, then repeats the checks on the
 * descriptor before parsing, so the answer concerns the file actually read. The outcome travels in
 * FileContents: a state, plus the reason when the file is unreadable. Writing reports failure
 * through its result and errno. The caller holds the domain's lock around a replacement.
 */
#include "PreferencesFile.h"

#include "BoundedRead.h"
#include "PlistGuard.h"
#include "StaleTemporaries.h"

#include <CoreFoundation/CFPreferencesFileOps.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace prefs {

namespace {

const _CFPreferencesFileOps &Ops() { return *_CFPreferencesGetFileOps(); }

bool SameTime(const struct timespec &a, const struct timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// What a file that is not a regular one is, as a reason not to read it.
ReadFailure TypeFailure(mode_t mode) {
    // Only the look by name can meet a link: a descriptor opened with O_NOFOLLOW does not refer to
    // one.
    if (S_ISLNK(mode)) return ReadFailure::kSymbolicLink;
    if (S_ISDIR(mode)) return ReadFailure::kFolder;
    return ReadFailure::kOtherType;
}

// Continues after short writes: with 100 bytes, a write that takes 60 is followed by one for the
// 40 at offset 60. Empty bytes succeed without a write.
bool WriteAll(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = Ops().write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string TempName(const std::string &name) {
    // Reseeded in a forked child, which would otherwise pick the very names
    // its parent picks next (and a name a dead child left behind is taken).
    static pid_t seededFor = 0;
    static std::mt19937_64 random;
    if (seededFor != getpid()) {
        seededFor = getpid();
        random.seed(std::random_device{}() ^ static_cast<uint64_t>(seededFor));
    }
    // Leaves out the array's last byte, the NUL that ends a string literal, so r % base cannot
    // pick it.
    const size_t base = sizeof kTemporaryDigits - 1;
    std::string suffix;
    uint64_t r = random();
    // Takes digits from the lowest up: in base 10, 123 would give 3, 2, 1.
    for (size_t i = 0; i < kTemporaryRandomLength; i++, r /= base) suffix += kTemporaryDigits[r % base];
    return TemporaryName(name, suffix);
}

}  // namespace

FileIdentity FileIdentity::Of(const struct stat &st) {
    FileIdentity id;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime = st.st_mtim;
    id.ctime = st.st_ctim;
    id.mode = st.st_mode;
    id.owner = Owner{st.st_uid, st.st_gid};
    return id;
}

// The owner is not compared itself; changing it updates ctime, which is.
bool FileIdentity::SameVersion(const FileIdentity &o) const {
    return dev == o.dev && ino == o.ino && size == o.size && SameTime(mtime, o.mtime) && SameTime(ctime, o.ctime) &&
           mode == o.mode;
}

// On failure out keeps its old value; on success *error is set to 0.
bool StatAt(int folderFd, const std::string &name, FileIdentity &out, int *error) {
    struct stat st;
    if (Ops().fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (error != nullptr) *error = errno;
        return false;
    }
    out = FileIdentity::Of(st);
    if (error != nullptr) *error = 0;
    return true;
}

FileContents ReadDomainFile(int folderFd, const std::string &name, const std::string &path, TrustRule rule) {
    FileContents contents;
    // Leaves identity alone: a failure before the parse carries what the first look found, a
    // failed parse the identity of the version read.
    auto fail = [&contents](ReadFailure failure, int error, plistguard::Problem problem) {
        contents.state = FileState::kUnreadable;
        contents.failure = failure;
        contents.error = error;
        contents.problem = problem;
        return contents;
    };
    int error = 0;
    if (!StatAt(folderFd, name, contents.identity, &error)) {
        if (error == ENOENT) return contents;
        return fail(ReadFailure::kSystemError, error, plistguard::Problem::kNone);
    }
    // Checked before the open, because merely opening a device can have effects.
    if (!S_ISREG(contents.identity.mode)) return fail(TypeFailure(contents.identity.mode), 0, plistguard::Problem::kNone);
    if (static_cast<uint64_t>(contents.identity.size) > plistguard::kMaxFileSize)
        return fail(ReadFailure::kContents, 0, plistguard::Problem::kPastFileSize);
    // The name may have changed since the look: O_NONBLOCK keeps a FIFO put there from blocking
    // the open, and O_NOCTTY keeps a terminal from becoming the controlling one.
    int fd = Ops().openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) {
        error = errno;
        if (error == ENOENT) return contents;
        // O_NOFOLLOW: a link put there since the look.
        if (error == ELOOP) return fail(ReadFailure::kSymbolicLink, 0, plistguard::Problem::kNone);
        return fail(ReadFailure::kSystemError, error, plistguard::Problem::kNone);
    }
    struct stat st;
    std::string bytes;
    bool pastCap = false;
    ReadFailure failure = ReadFailure::kNone;
    // Asked of the descriptor, so a rename cannot swap the file between check and read. The rule
    // comes before the read: a refused file's bytes are not loaded.
    if (Ops().fstat(fd, &st) != 0) {
        failure = ReadFailure::kSystemError;
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        failure = TypeFailure(st.st_mode);
    } else if (!(contents.refusal = RuleProblem(path, st, rule)).empty()) {
        failure = ReadFailure::kRefused;
    } else if (static_cast<uint64_t>(st.st_size) > plistguard::kMaxFileSize) {
        pastCap = true;
    } else if (!ReadBounded(fd, plistguard::kMaxFileSize, static_cast<size_t>(st.st_size), Ops().read, &bytes,
                            &pastCap) &&
               !pastCap) {
        failure = ReadFailure::kSystemError;
        error = errno;
    }
    Ops().close(fd);
    if (failure != ReadFailure::kNone) return fail(failure, error, plistguard::Problem::kNone);
    if (pastCap) return fail(ReadFailure::kContents, 0, plistguard::Problem::kPastFileSize);
    // This stat was taken before the read, so a later StatAt can reveal a change made during it.
    contents.identity = FileIdentity::Of(st);
    plistguard::Problem problem = plistguard::Problem::kNone;
    // Requiring a dictionary makes the cast below valid. XML text is emptied out of bytes here, so
    // don't use bytes afterwards.
    CFPropertyListRef root = plistcodec::CreateFromOwnedBytes(bytes, true, &contents.format, &problem);
    if (root == nullptr) return fail(ReadFailure::kContents, 0, problem);
    // The caller takes over this reference and must release it; copying FileContents copies the
    // pointer without retaining it.
    contents.root = static_cast<CFDictionaryRef>(root);
    contents.state = FileState::kParsed;
    return contents;
}

std::string DescribeReadFailure(const FileContents &contents) {
    if (contents.state != FileState::kUnreadable) return "";
    switch (contents.failure) {
    case ReadFailure::kSymbolicLink: return "it is a symbolic link, which is not followed";
    case ReadFailure::kFolder: return "it is a folder, not a file";
    case ReadFailure::kOtherType: return "it is not a regular file";
    case ReadFailure::kSystemError: return std::strerror(contents.error);
    case ReadFailure::kContents: return plistguard::Describe(contents.problem);
    case ReadFailure::kRefused: return contents.refusal;
    case ReadFailure::kNone: break;
    }
    return "it cannot be read";
}

bool ReplaceFile(int folderFd, const std::string &name, const std::string &bytes, mode_t mode, const Owner *keep) {
    RemoveStaleTemporaries(folderFd, name);
    std::string temp;
    int fd = -1;
    // A name in use (left by a process that died) is not a reason to fail.
    for (int attempt = 0; attempt < 8 && fd < 0; attempt++) {
        temp = TempName(name);
        fd = Ops().openat(folderFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                          mode);
        // Only a taken name earns another attempt; after eight of them errno is still EEXIST.
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    // The owner before the mode: changing the owner may clear mode bits.
    // fchmod because the umask may have narrowed the mode open was given.
    bool ok = (keep != nullptr ? KeepOwner(fd, *keep) : TakeFolderOwner(fd, folderFd)) &&
              Ops().fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && Ops().fsync(fd) == 0;
    // Saved now because close and unlinkat below may overwrite errno. The chain stops at its first
    // failing step.
    int error = errno;
    // Not retried on EINTR: the descriptor may already be closed and reused.
    if (Ops().close(fd) != 0) {
        // Close can report a delayed write error; an earlier error takes precedence.
        if (ok) error = errno;
        ok = false;
    }
    // The data was synced before this rename, so a crash should not leave the name on unwritten
    // contents. Within one folder the rename is atomic: readers find the old file or the new one.
    if (ok && Ops().renameat(folderFd, temp.c_str(), folderFd, name.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        // The temporary still has its own name here, since the rename failed or was not tried.
        Ops().unlinkat(folderFd, temp.c_str(), 0);
        errno = error;
        return false;
    }
    // The new file is in place from here on; syncing the folder makes the
    // rename durable. Its failure cannot undo the rename, so the change is
    // reported as made.
    int dir = Ops().openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dir >= 0) {
        Ops().fsync(dir);
        Ops().close(dir);
    }
    return true;
}

}  // namespace prefs
