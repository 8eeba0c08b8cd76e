/*
 * Makes item paths absolute by joining text alone; only the identity step asks the file system.
 */
#include "ItemPath.h"

#include <cstdlib>

bool MakeFullPath(const std::string &path, std::string *full, std::string *error) {
    if (path[0] == '/') {
        *full = path;
        return true;
    }
    const char *home = std::getenv("HOME");
    // A relative HOME counts as unset: joined, it would give another relative path.
    if (home == nullptr || home[0] != '/') {
        *error = "it is not a full path and HOME is not set";
        return false;
    }
    *full = std::string(home) + (std::string(home).back() == '/' ? "" : "/") + path;
    return true;
}

std::string ItemIdentity(const std::string &full) {
    // Given a null buffer, realpath allocates its result, so it is freed after copying.
    char *real = ::realpath(full.c_str(), nullptr);
    if (real == nullptr) return full;
    std::string identity = real;
    std::free(real);
    return identity;
}
