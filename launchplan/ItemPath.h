// Where a listed item is, and which listings are the same item.
#ifndef LOGINNOTICE_LAUNCHPLAN_ITEMPATH_H
#define LOGINNOTICE_LAUNCHPLAN_ITEMPATH_H

#include <string>

// Entries are meant to hold full paths; one that does not (path not empty)
// is taken from the home folder, where a login starts, rather than from
// wherever this runs. False with *error ("it is not a full path and HOME is
// not set").
[[nodiscard]] bool MakeFullPath(const std::string &path, std::string *full, std::string *error);

// What makes two listings the same item: "X.app", "X.app/" and a link to
// X.app all start the same program. A path that does not resolve is its own.
std::string ItemIdentity(const std::string &full);

#endif
