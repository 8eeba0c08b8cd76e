// Many new entries at the end of a list in one write. The store's append
// reads and writes the whole list once per entry, which grows with the
// square of the entries added; and a failure part-way would keep some.
#ifndef LOGINNOTICE_LISTS_APPENDENTRIES_H
#define LOGINNOTICE_LISTS_APPENDENTRIES_H

#include "CFText.h"
#include "ListScope.h"

#include <optional>
#include <string>
#include <vector>

// Appends {"Hide": hide, "Path": path} for each of paths (UTF-8, in order),
// with eachUser also {"EachUser": true, "DeliveryID": a new random UUID}
// and, when until is given, "Until": that date,
// to list (the stored list read under the domain's lock the caller holds;
// null for none) and saves the result as scope's list with one synchronize,
// so that all of them are saved or none. False when an entry cannot be made,
// with *error saying so, or when saving failed, with *error empty (the
// service's write problem may say why).
[[nodiscard]] bool AppendEntries(const Scope &scope, const CFOwned &list, const std::vector<std::string> &paths,
                                 bool hide, bool eachUser, std::string *error,
                                 std::optional<CFAbsoluteTime> until = std::nullopt);

// Appends {"Hide", "Path", "EachUser": true, "DeliveryID": a new random
// UUID} to the list of scope, in one locked change. False when the list
// cannot be read or is not a list (*error says so), or cannot be locked or
// saved (*error left empty: the preferences service says why).
[[nodiscard]] bool AppendEachUserEntry(const Scope &scope, const std::string &path, bool hide,
                                       std::string *error);

#endif
