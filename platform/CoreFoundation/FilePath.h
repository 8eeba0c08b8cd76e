// The pieces of a path as text, for the places that name or compose paths
// (bundles, the preferences service's folders and temporary files).
#ifndef LOGINNOTICE_FILEPATH_H
#define LOGINNOTICE_FILEPATH_H

#include <string>
#include <string_view>

// What follows the last '/' of path; all of it when there is none.
inline std::string LastPathComponent(std::string_view path) {
    return std::string(path.substr(path.rfind('/') + 1));
}

// The folder holding path: what comes before its last '/', "/" when that
// is the first character, "." for a name without any.
inline std::string ParentFolder(std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

#endif
