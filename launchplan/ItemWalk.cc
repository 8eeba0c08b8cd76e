#include "ItemWalk.h"

#include "PathText.h"
#include "ShownText.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

constexpr int kStepFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

std::string Join(const std::string &folder, const std::string &name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The names of a path, in order, without empty ones and ".".
std::deque<std::string> Pieces(const std::string &path) {
    std::deque<std::string> pieces;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string piece = path.substr(start, slash - start);
        if (!piece.empty() && piece != ".") pieces.push_back(piece);
        start = slash + 1;
    }
    return pieces;
}

struct Walk {
    const ItemOwners &owners;
    bool program;
    OpenedFile *file;
    std::string *error;
    bool missingPasses = false;  // OpenNamedFile's walk

    bool Fail(int number, const std::string &why) {
        file->failure = number;
        *error = why;
        return false;
    }
    bool CallFailed(int number, const std::string &path) {
        if (number == ENOENT) return Fail(number, ShownPath(path) + " does not exist");
        return Fail(number, "cannot check " + ShownPath(path) + " (" + std::strerror(number) + ")");
    }
    // The rule's check of what fd holds; *st filled.
    bool Check(int fd, const std::string &path, bool isProgram, struct stat *st) {
        if (::fstat(fd, st) != 0) return CallFailed(errno, path);
        if (S_ISLNK(st->st_mode)) return CheckLinkOwner(path, *st, owners, error) || Fail(EACCES, *error);
        return CheckItemFile(path, *st, owners, isProgram, error) || Fail(EACCES, *error);
    }
    // The name at path is missing from folder (at): it passes when nobody
    // but the rule's owners may add it there.
    bool Missing(const std::string &at, const struct stat &folder, const std::string &path) {
        if ((folder.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            return Fail(EACCES, ShownPath(path) + " does not exist and " + ShownPath(at) + " is writable by " +
                                    ((folder.st_mode & S_IWOTH) != 0 ? "others" : "its group"));
        }
        file->failure = ENOENT;
        file->path = path;
        return true;
    }
    bool Root(FileDescriptor *fd) {
        *fd = FileDescriptor(::open("/", kStepFlags | O_DIRECTORY));
        struct stat st;
        return (*fd || CallFailed(errno, "/")) && Check(fd->get(), "/", false, &st);
    }

    // From current (the folder at), through the names left.
    bool Run(FileDescriptor current, std::string at, std::deque<std::string> left) {
        FileDescriptor parent;
        std::string name;
        struct stat st;
        if (::fstat(current.get(), &st) != 0) return CallFailed(errno, at);
        int links = 0;
        while (!left.empty()) {
            name = left.front();
            left.pop_front();
            std::string path = name == ".." ? ParentFolder(at) : Join(at, name);
            if (!S_ISDIR(st.st_mode)) return Fail(ENOTDIR, ShownPath(at) + " is not a folder");
            FileDescriptor next(::openat(current.get(), name.c_str(), kStepFlags));
            // st is the folder's, checked when it was reached.
            if (!next && errno == ENOENT && missingPasses) return Missing(at, st, path);
            if (!next) return CallFailed(errno, path);
            bool last = left.empty();
            if (!Check(next.get(), path, last && program, &st)) return false;
            if (S_ISLNK(st.st_mode)) {
                if (++links > kMaxLinks) return CallFailed(ELOOP, path);
                char target[4096];
                ssize_t n = ::readlinkat(next.get(), "", target, sizeof target);
                if (n < 0 || static_cast<size_t>(n) >= sizeof target) {
                    return CallFailed(n < 0 ? errno : ENAMETOOLONG, path);
                }
                std::string to(target, static_cast<size_t>(n));
                std::deque<std::string> pieces = Pieces(to);
                left.insert(left.begin(), pieces.begin(), pieces.end());
                if (!to.empty() && to[0] == '/') {
                    if (!Root(&current)) return false;
                    at = "/";
                    if (::fstat(current.get(), &st) != 0) return CallFailed(errno, at);
                } else if (::fstat(current.get(), &st) != 0) {
                    return CallFailed(errno, at);
                }
                continue;
            }
            // The folder is kept only under the last name, to open that
            // again for reading: a walk holds two descriptors, then three.
            if (left.empty()) parent = std::move(current);
            current = std::move(next);
            at = path;
        }
        file->readable = false;
        if (S_ISREG(st.st_mode) && parent) {
            // The same file again, now for reading; a file we may only run
            // stays held by O_PATH.
            FileDescriptor readable(
                ::openat(parent.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            if (!readable && errno != EACCES) return CallFailed(errno, at);
            struct stat again;
            if (readable && ::fstat(readable.get(), &again) == 0) {
                if (again.st_dev != st.st_dev || again.st_ino != st.st_ino) {
                    return Fail(EAGAIN, ShownPath(at) + " changed while it was checked");
                }
                current = std::move(readable);
                file->readable = true;
            }
        }
        file->fd = std::move(current);
        file->st = st;
        file->path = at;
        return true;
    }
};

// The walk from / to a full path; missingPasses as Walk's.
bool WalkFromRoot(const std::string &path, const ItemOwners &owners, bool program, bool missingPasses,
                  OpenedFile *file, std::string *error) {
    *file = OpenedFile();
    Walk walk{owners, program, file, error};
    walk.missingPasses = missingPasses;
    if (path.empty() || path[0] != '/') return walk.Fail(EINVAL, ShownPath(path) + " is not a full path");
    FileDescriptor root;
    return walk.Root(&root) && walk.Run(std::move(root), "/", Pieces(path));
}

}  // namespace

bool OpenItemFile(const std::string &path, const ItemOwners &owners, bool program, OpenedFile *file,
                  std::string *error) {
    return WalkFromRoot(path, owners, program, false, file, error);
}

bool OpenItemFileAt(const OpenedFile &folder, const std::string &relative, const ItemOwners &owners, bool program,
                    OpenedFile *file, std::string *error) {
    *file = OpenedFile();
    Walk walk{owners, program, file, error};
    if (!relative.empty() && relative[0] == '/') return OpenItemFile(relative, owners, program, file, error);
    FileDescriptor start(::fcntl(folder.fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!start) return walk.CallFailed(errno, folder.path);
    return walk.Run(std::move(start), folder.path, Pieces(relative));
}

bool OpenNamedFile(const std::string &path, const ItemOwners &owners, OpenedFile *file, std::string *error) {
    return WalkFromRoot(path, owners, false, true, file, error);
}

namespace {

struct DirCloser {
    void operator()(DIR *dir) const { ::closedir(dir); }
};

[[nodiscard]] bool CheckTree(const OpenedFile &folder, const ItemOwners &owners, int depth, int *budget,
                             std::string *error) {
    if (depth > kMaxTreeDepth) {
        *error = ShownPath(folder.path) + " lies more than " + std::to_string(kMaxTreeDepth) + " folders deep";
        return false;
    }
    int fd = ::openat(folder.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *opened = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (opened == nullptr) {
        int number = errno;
        if (fd >= 0) ::close(fd);
        *error = "cannot check " + ShownPath(folder.path) + " (" + std::strerror(number) + ")";
        return false;
    }
    std::unique_ptr<DIR, DirCloser> dir(opened);
    std::vector<std::string> names;
    errno = 0;
    while (struct dirent *entry = ::readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (--*budget < 0) {
            *error = ShownPath(folder.path) + " holds more than " + std::to_string(kMaxTreeEntries) +
                     " files to check";
            return false;
        }
        names.push_back(name);
    }
    if (errno != 0) {
        *error = "cannot check " + ShownPath(folder.path) + " (" + std::strerror(errno) + ")";
        return false;
    }
    dir.reset();
    for (const std::string &name : names) {
        OpenedFile entry;
        if (!OpenItemFileAt(folder, name, owners, false, &entry, error)) return false;
        if (S_ISDIR(entry.st.st_mode) && !CheckTree(entry, owners, depth + 1, budget, error)) return false;
    }
    return true;
}

}  // namespace

bool CheckItemTree(const OpenedFile &folder, const ItemOwners &owners, std::string *error) {
    int budget = kMaxTreeEntries;
    return CheckTree(folder, owners, 0, &budget, error);
}
