// Removing a folder and all it holds through descriptors: a link in it is
// removed, never followed, and a folder swapped for a link on the way is
// not entered.
#ifndef LOGINNOTICE_MAKER_REMOVETREE_H
#define LOGINNOTICE_MAKER_REMOVETREE_H

#include <string>

// Removes name in the folder at folder (a descriptor) with everything in it.
// False with *error (the call that failed and why) when something is left.
[[nodiscard]] bool RemoveTree(int folder, const std::string &name, std::string *error);

#endif
