// A login-item list as the programs read it: a snapshot that tells "no
// list" from "cannot read the list".
#ifndef LOGINNOTICE_LISTS_STOREDLIST_H
#define LOGINNOTICE_LISTS_STOREDLIST_H

#include "CFText.h"
#include "ListScope.h"

#include <string>

// Why the preferences service cannot read the list's file, as a short
// phrase ("it is damaged", "Permission denied"), or "" when it can or the
// file is absent.
std::string DescribeReadProblem(const Scope &scope);

// The stored list as one snapshot: *list is an owned reference to an array,
// or null when nothing is stored. False, with *error set, when the list
// cannot be read or is not a list, so that no command mistakes it for an
// empty one.
[[nodiscard]] bool CopyStoredList(const Scope &scope, CFOwned *list /* out */, std::string *error);

// The number of entries in a snapshot (0 for none).
CFIndex CountOf(const CFOwned &list);

#endif
