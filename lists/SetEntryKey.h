// One key of the entries with given paths, set or removed in one write.
#ifndef LOGINNOTICE_LISTS_SETENTRYKEY_H
#define LOGINNOTICE_LISTS_SETENTRYKEY_H

#include "CFText.h"
#include "ListScope.h"

#include <string>
#include <vector>

// Sets key to value (removes key when value is null) on every entry of list
// (the stored list read under the domain's lock the caller holds) whose
// "Path" is one of paths (UTF-8), keeping every other key, and saves the
// result as scope's list with one synchronize: all of them are saved or
// none. False when the new list cannot be made, with *error saying so, or
// when saving failed, with *error empty (the service's write problem may
// say why).
[[nodiscard]] bool SetKeyWithPaths(const Scope &scope, const CFOwned &list, const std::vector<std::string> &paths,
                                   CFStringRef key, CFTypeRef value /* borrowed; null removes */, std::string *error);

#endif
