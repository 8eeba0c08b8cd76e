/*
 * Cuts paths at '/' found from the end, treating "." and ".." as names like any other.
 */
#include "PathText.h"

std::string LastPathComponent(std::string_view path) {
    size_t end = path.find_last_not_of('/');
    if (end == std::string_view::npos) return std::string(path);
    size_t start = path.find_last_of('/', end);
    start = start == std::string_view::npos ? 0 : start + 1;
    // For "/Apps/Tool.app/" end is 13 and start is 6, giving 8 characters.
    return std::string(path.substr(start, end + 1 - start));
}

std::string ParentFolder(std::string_view path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return ".";
    return slash == 0 ? "/" : std::string(path.substr(0, slash));
}
