#include "RemoveTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// A bundle is a few folders deep; a deeper tree is not one we made.
constexpr int kMaxDepth = 64;

[[nodiscard]] bool Remove(int folder, const std::string &name, int depth, std::string *error) {
    if (::unlinkat(folder, name.c_str(), 0) == 0) return true;
    if (errno != EISDIR && errno != EPERM) {
        *error = "cannot remove " + name + ": " + std::strerror(errno);
        return false;
    }
    if (depth > kMaxDepth) {
        *error = "cannot remove " + name + ": it is nested too deep";
        return false;
    }
    int fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        *error = "cannot open " + name + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    // Read whole first: removing while reading may skip entries.
    std::vector<std::string> names;
    while (struct dirent *entry = ::readdir(dir)) {
        std::string child = entry->d_name;
        if (child != "." && child != "..") names.push_back(child);
    }
    bool removed = true;
    for (const std::string &child : names) removed = removed && Remove(::dirfd(dir), child, depth + 1, error);
    ::closedir(dir);
    if (removed && ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0) {
        *error = "cannot remove " + name + ": " + std::strerror(errno);
        removed = false;
    }
    return removed;
}

}  // namespace

bool RemoveTree(int folder, const std::string &name, std::string *error) { return Remove(folder, name, 0, error); }
