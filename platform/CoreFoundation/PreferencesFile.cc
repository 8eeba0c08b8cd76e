#include "PreferencesFile.h"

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

// False with errno set when a read fails, or with *pastCap when the file
// holds more than the cap.
bool ReadAll(int fd, size_t expected, std::string &out, bool *pastCap) {
    *pastCap = false;
    out.resize(expected);
    size_t got = 0;
    for (;;) {
        if (got == out.size()) {
            // The file may have grown since fstat; read on, within the cap.
            if (out.size() > plistguard::kMaxFileSize) return !(*pastCap = true);
            out.resize(out.size() + 4096);
        }
        ssize_t n = Ops().read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    out.resize(got);
    *pastCap = out.size() > plistguard::kMaxFileSize;
    return !*pastCap;
}

// What a file that is not a regular one is, as a reason not to read it.
ReadFailure TypeFailure(mode_t mode) {
    if (S_ISLNK(mode)) return ReadFailure::kSymbolicLink;
    if (S_ISDIR(mode)) return ReadFailure::kFolder;
    return ReadFailure::kOtherType;
}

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

std::string TempPath(const std::string &folder, const std::string &path) {
    // Reseeded in a forked child, which would otherwise pick the very names
    // its parent picks next (and a name a dead child left behind is taken).
    static pid_t seededFor = 0;
    static std::mt19937_64 random;
    if (seededFor != getpid()) {
        seededFor = getpid();
        random.seed(std::random_device{}() ^ static_cast<uint64_t>(seededFor));
    }
    const size_t base = sizeof kTemporaryDigits - 1;
    std::string suffix;
    uint64_t r = random();
    for (size_t i = 0; i < kTemporaryRandomLength; i++, r /= base) suffix += kTemporaryDigits[r % base];
    return folder + "/" + TemporaryName(path, suffix);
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

bool FileIdentity::SameVersion(const FileIdentity &o) const {
    return dev == o.dev && ino == o.ino && size == o.size && SameTime(mtime, o.mtime) && SameTime(ctime, o.ctime) &&
           mode == o.mode;
}

bool StatPath(const std::string &path, FileIdentity &out, int *error) {
    struct stat st;
    if (Ops().lstat(path.c_str(), &st) != 0) {
        if (error != nullptr) *error = errno;
        return false;
    }
    out = FileIdentity::Of(st);
    if (error != nullptr) *error = 0;
    return true;
}

FileContents ReadDomainFile(const std::string &path) {
    FileContents contents;
    auto fail = [&contents](ReadFailure failure, int error, plistguard::Problem problem) {
        contents.state = FileState::kUnreadable;
        contents.failure = failure;
        contents.error = error;
        contents.problem = problem;
        return contents;
    };
    int error = 0;
    if (!StatPath(path, contents.identity, &error)) {
        if (error == ENOENT) return contents;
        return fail(ReadFailure::kSystemError, error, plistguard::Problem::kNone);
    }
    if (!S_ISREG(contents.identity.mode)) return fail(TypeFailure(contents.identity.mode), 0, plistguard::Problem::kNone);
    if (static_cast<uint64_t>(contents.identity.size) > plistguard::kMaxFileSize)
        return fail(ReadFailure::kContents, 0, plistguard::Problem::kPastFileSize);
    int fd = Ops().open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) {
        error = errno;
        if (error == ENOENT) return contents;
        // O_NOFOLLOW: a link put there since lstat.
        if (error == ELOOP) return fail(ReadFailure::kSymbolicLink, 0, plistguard::Problem::kNone);
        return fail(ReadFailure::kSystemError, error, plistguard::Problem::kNone);
    }
    struct stat st;
    std::string bytes;
    bool pastCap = false;
    ReadFailure failure = ReadFailure::kNone;
    if (Ops().fstat(fd, &st) != 0) {
        failure = ReadFailure::kSystemError;
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        failure = TypeFailure(st.st_mode);
    } else if (static_cast<uint64_t>(st.st_size) > plistguard::kMaxFileSize) {
        pastCap = true;
    } else if (!ReadAll(fd, static_cast<size_t>(st.st_size), bytes, &pastCap) && !pastCap) {
        failure = ReadFailure::kSystemError;
        error = errno;
    }
    Ops().close(fd);
    if (failure != ReadFailure::kNone) return fail(failure, error, plistguard::Problem::kNone);
    if (pastCap) return fail(ReadFailure::kContents, 0, plistguard::Problem::kPastFileSize);
    contents.identity = FileIdentity::Of(st);
    plistguard::Problem problem = plistguard::Problem::kNone;
    CFPropertyListRef root = plistcodec::CreateFromOwnedBytes(bytes, true, &contents.format, &problem);
    if (root == nullptr) return fail(ReadFailure::kContents, 0, problem);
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
    case ReadFailure::kNone: break;
    }
    return "it cannot be read";
}

bool EnsureFolder(const std::string &folder, mode_t mode) {
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        if (Ops().mkdir(part.c_str(), mode) == 0) {
            // The umask may have narrowed the mode; an all-users folder that
            // only root can enter would hide the list from everyone else.
            int fd = Ops().open(part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
            if (fd < 0) return false;
            std::string parent = part.substr(0, part.rfind('/'));
            bool ok = TakeFolderOwner(fd, parent.empty() ? "/" : parent) && Ops().fchmod(fd, mode) == 0;
            int error = errno;
            Ops().close(fd);
            errno = error;
            if (!ok) return false;
        } else if (errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) break;
    }
    return true;
}

bool ReplaceFile(const std::string &folder, const std::string &path, const std::string &bytes, mode_t mode,
                 const Owner *keep) {
    RemoveStaleTemporaries(folder, path);
    std::string temp;
    int fd = -1;
    // A name in use (left by a process that died) is not a reason to fail.
    for (int attempt = 0; attempt < 8 && fd < 0; attempt++) {
        temp = TempPath(folder, path);
        fd = Ops().open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    // The owner before the mode: changing the owner may clear mode bits.
    // fchmod because the umask may have narrowed the mode open was given.
    bool ok = (keep != nullptr ? KeepOwner(fd, *keep) : TakeFolderOwner(fd, folder)) &&
              Ops().fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && Ops().fsync(fd) == 0;
    int error = errno;
    // Not retried on EINTR: the descriptor may already be closed and reused.
    if (Ops().close(fd) != 0) {
        if (ok) error = errno;
        ok = false;
    }
    if (ok && Ops().rename(temp.c_str(), path.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        Ops().unlink(temp.c_str());
        errno = error;
        return false;
    }
    // The new file is in place from here on; syncing the folder makes the
    // rename durable. Its failure cannot undo the rename, so the change is
    // reported as made.
    int dir = Ops().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dir >= 0) {
        Ops().fsync(dir);
        Ops().close(dir);
    }
    return true;
}

}  // namespace prefs
