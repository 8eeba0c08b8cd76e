#include "TrustedList.h"

#include "ShownText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Rule {
    bool allUsers;
    uid_t user;  // the effective user, who may own their own list
};

std::string OwnerProblem(const std::string &path, const struct stat &st, const Rule &rule) {
    if (st.st_uid == 0 || (!rule.allUsers && st.st_uid == rule.user)) return "";
    std::string wanted = rule.allUsers || rule.user == 0
                             ? "root"
                             : "you (uid " + std::to_string(rule.user) + ") or root";
    return ShownPath(path) + " is owned by uid " + std::to_string(st.st_uid) + ", not " + wanted;
}

// One file, folder or link, as lstat saw it.
std::string Problem(const std::string &path, const struct stat &st, const Rule &rule) {
    std::string problem = OwnerProblem(path, st, rule);
    // A link's own mode means nothing; what it leads to is checked apart.
    if (!problem.empty() || S_ISLNK(st.st_mode)) return problem;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return "";
    if (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0 && st.st_uid == 0) return "";
    return ShownPath(path) + " is writable by " + ((st.st_mode & S_IWOTH) != 0 ? "others" : "its group");
}

// lstat for the checks: *exists false when nothing is there. "" or why the
// path could not be looked at.
std::string Look(const std::string &path, struct stat *st, bool *exists) {
    *exists = ::lstat(path.c_str(), st) == 0;
    if (*exists || errno == ENOENT || errno == ENOTDIR) return "";
    return "cannot check " + ShownPath(path) + " (" + std::strerror(errno) + ")";
}

// "/a/b/c" gives "/", "/a", "/a/b", "/a/b/c".
std::vector<std::string> PathAndFoldersAbove(const std::string &path) {
    std::vector<std::string> prefixes = {"/"};
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (prefix.size() > 1 && prefix != prefixes.back()) prefixes.push_back(prefix);
        if (slash == std::string::npos) break;
    }
    return prefixes;
}

// Checks each existing path of paths in order; stops at the first missing
// one, as nothing below it exists either.
std::string CheckChain(const std::vector<std::string> &paths, const Rule &rule) {
    for (const std::string &path : paths) {
        struct stat st;
        bool exists;
        std::string problem = Look(path, &st, &exists);
        if (!problem.empty()) return problem;
        if (!exists) return "";
        problem = Problem(path, st, rule);
        if (!problem.empty()) return problem;
    }
    return "";
}

std::string Parent(const std::string &path) {
    size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The real path of folder or, with orAbove, of the nearest existing folder
// above it; "" when there is none.
std::string RealFolder(std::string folder, bool orAbove = true) {
    while (true) {
        char *real = ::realpath(folder.c_str(), nullptr);
        if (real != nullptr) {
            std::string result = real;
            std::free(real);
            return result;
        }
        if (folder == "/" || !orAbove) return "";
        folder = Parent(folder);
    }
}

}  // namespace

std::string ListTrustProblem(const std::string &file, bool allUsers) {
    if (file.empty() || file[0] != '/') return "its place " + ShownPath(file) + " is not a full path";
    Rule rule{allUsers, ::geteuid()};
    std::string folder = Parent(file);
    std::vector<std::string> lexical;
    if (allUsers) {
        lexical = PathAndFoldersAbove(file);
    } else {
        lexical = {folder, file};
    }
    std::string problem = CheckChain(lexical, rule);
    if (!problem.empty()) return problem;
    // Through links, the folders that hold the file are others than the
    // ones named; those are the ones that decide who can change it. The
    // user's list needs its own folder only: a missing one holds nothing.
    std::string real = allUsers ? RealFolder(folder) : RealFolder(folder, false);
    if (real.empty()) return "";
    std::vector<std::string> actual = allUsers ? PathAndFoldersAbove(real) : std::vector<std::string>{real};
    return CheckChain(actual, rule);
}
