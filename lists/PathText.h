// Pieces of a path, as text: nothing is looked up on disk.
#ifndef LOGINNOTICE_LISTS_PATHTEXT_H
#define LOGINNOTICE_LISTS_PATHTEXT_H

#include <string>
#include <string_view>

// The last piece of path between '/' separators, trailing ones left out
// ("/Apps/Tool.app/" gives "Tool.app"); text that holds no piece (empty,
// or '/' only) is given back as it is. The name a listed entry is shown by.
std::string LastPathComponent(std::string_view path);

// The folder path is in: what stands before its last '/', "/" when that is
// the root, "." when path holds no '/'.
std::string ParentFolder(std::string_view path);

#endif
