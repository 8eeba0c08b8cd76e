#include "PreferencesWalk.h"

#include "FilePath.h"
#include "PreferencesOwner.h"

#include <CoreFoundation/CFPreferencesFileOps.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

namespace prefs {

namespace {

const _CFPreferencesFileOps &Ops() { return *_CFPreferencesGetFileOps(); }

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string Join(const std::string &folder, const std::string &name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The pieces of a path, in order, without empty ones and ".".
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

// Whether a link in the folder whose status is folder could only have been
// made by root or this user: a folder of theirs that no one else may write
// in, or a root-owned sticky one (/tmp) where the link is theirs. "" or why
// it is not followed.
std::string LinkProblem(const std::string &path, const struct stat &folder, const struct stat &link) {
    const uid_t me = geteuid();
    const bool ours = folder.st_uid == 0 || folder.st_uid == me;
    if (ours && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0) return "";
    if (folder.st_uid == 0 && (folder.st_mode & S_ISVTX) != 0) {
        if (link.st_uid == 0 || link.st_uid == me) return "";
        return path + " is a symbolic link of uid " + std::to_string(link.st_uid) +
               " in a shared folder; it is not followed";
    }
    std::string who = !ours ? "uid " + std::to_string(folder.st_uid)
                            : (folder.st_mode & S_IWOTH) != 0 ? "others" : "its group";
    return path + " is a symbolic link in a folder that " + who + " can change; it is not followed";
}

struct Walk {
    TrustRule rule;
    Walked result;

    int Fail(int error, std::string problem) {
        result.error = error;
        result.refused = !problem.empty();
        result.problem = std::move(problem);
        return -1;
    }
    // A failed call's reason, as the walk reports it.
    int FailCall(int error, const std::string &path) {
        if (rule != TrustRule::kNone) return Fail(error, "cannot check " + path + " (" + std::strerror(error) + ")");
        Fail(error, std::strerror(error));
        result.refused = false;
        return -1;
    }
    // The rule's check of a folder just reached; false (fd closed) when it fails.
    bool Check(int fd, const std::string &path) {
        struct stat st;
        if (Ops().fstat(fd, &st) != 0) {
            FailCall(errno, path);
            Ops().close(fd);
            return false;
        }
        std::string problem = RuleProblem(path, st, rule);
        if (problem.empty()) return true;
        Fail(EACCES, problem);
        result.failedRule = true;
        Ops().close(fd);
        return false;
    }
    int Root() {
        int fd = Ops().openat(AT_FDCWD, "/", kFolderFlags, 0);
        if (fd < 0) return FailCall(errno, "/");
        return Check(fd, "/") ? fd : -1;
    }
};

// Makes name in the folder at parent; true also when another process just
// made it. A new folder gets mode whatever the umask (an all-users folder
// that only root may enter would hide the list from everyone else) and,
// made by root in someone else's folder, that folder's owner.
bool MakeFolder(int parent, const std::string &name, mode_t mode) {
    if (Ops().mkdirat(parent, name.c_str(), mode) != 0) return errno == EEXIST;
    int fd = Ops().openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = TakeFolderOwner(fd, parent) && Ops().fchmod(fd, mode) == 0;
    int error = errno;
    Ops().close(fd);
    errno = error;
    return ok;
}

}  // namespace

std::string RuleProblem(const std::string &path, const struct stat &st, TrustRule rule) {
    if (rule == TrustRule::kNone) return "";
    const uid_t me = geteuid();
    const bool own = rule == TrustRule::kOwnList;
    if (st.st_uid != 0 && !(own && st.st_uid == me)) {
        std::string wanted = !own || me == 0 ? "root" : "you (uid " + std::to_string(me) + ") or root";
        return path + " is owned by uid " + std::to_string(st.st_uid) + ", not " + wanted;
    }
    // A link's own mode means nothing; where it leads is checked apart.
    if (S_ISLNK(st.st_mode) || (st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return "";
    if (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0 && st.st_uid == 0) return "";
    return path + " is writable by " + ((st.st_mode & S_IWOTH) != 0 ? "others" : "its group");
}

Walked WalkToFolder(const std::string &folder, bool create, mode_t mode, TrustRule rule) {
    Walk walk{rule, {}};
    if (folder.empty() || folder[0] != '/') {
        walk.Fail(EINVAL, "its place " + folder + " is not a full path");
        return walk.result;
    }
    int current = walk.Root();
    if (current < 0) return walk.result;
    std::string at = "/";
    std::deque<std::string> left = Pieces(folder);
    int links = 0;
    while (!left.empty()) {
        std::string name = left.front();
        left.pop_front();
        std::string path = name == ".." ? ParentFolder(at) : Join(at, name);
        int next = Ops().openat(current, name.c_str(), kFolderFlags, 0);
        if (next < 0 && errno == ENOENT && create && name != "..") {
            if (!MakeFolder(current, name, mode)) {
                walk.FailCall(errno, path);
                break;
            }
            next = Ops().openat(current, name.c_str(), kFolderFlags, 0);
        }
        if (next < 0 && (errno == ELOOP || errno == ENOTDIR)) {
            int error = errno;
            struct stat link, holder;
            if (Ops().fstatat(current, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
                walk.FailCall(errno, path);
                break;
            }
            if (!S_ISLNK(link.st_mode)) {
                // Not a folder: nothing is below it to read, nothing can be
                // made. Not a reason to distrust anything either.
                walk.Fail(error, std::strerror(error));
                walk.result.refused = false;
                break;
            }
            if (Ops().fstat(current, &holder) != 0) {
                walk.FailCall(errno, at);
                break;
            }
            std::string problem = RuleProblem(path, link, rule);
            if (problem.empty()) problem = LinkProblem(path, holder, link);
            if (!problem.empty()) {
                walk.Fail(ELOOP, problem);
                walk.result.failedRule = true;
                break;
            }
            if (++links > kMaxLinks) {
                walk.FailCall(ELOOP, path);
                break;
            }
            char target[4096];
            ssize_t n = Ops().readlinkat(current, name.c_str(), target, sizeof target);
            if (n < 0 || static_cast<size_t>(n) >= sizeof target) {
                walk.FailCall(n < 0 ? errno : ENAMETOOLONG, path);
                break;
            }
            std::string to(target, static_cast<size_t>(n));
            std::deque<std::string> pieces = Pieces(to);
            left.insert(left.begin(), pieces.begin(), pieces.end());
            if (!to.empty() && to[0] == '/') {
                Ops().close(current);
                current = walk.Root();
                if (current < 0) return walk.result;
                at = "/";
            }
            continue;
        }
        if (next < 0) {
            int error = errno;
            if (error == ENOENT && !create) walk.Fail(error, "");
            else walk.FailCall(error, path);
            break;
        }
        Ops().close(current);
        current = -1;
        if (!walk.Check(next, path)) return walk.result;
        current = next;
        at = path;
    }
    if (walk.result.error != 0) {
        Ops().close(current);
        return walk.result;
    }
    walk.result.fd = current;
    return walk.result;
}

}  // namespace prefs
