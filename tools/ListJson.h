// The login-item list as JSON, for `loginitems list --json`.
#ifndef LOGINNOTICE_TOOLS_LISTJSON_H
#define LOGINNOTICE_TOOLS_LISTJSON_H

#include <CoreFoundation/CoreFoundation.h>

#include <string>

// The list (borrowed; NULL for no list) as a JSON array with one object per
// entry, in list order:
//   "index"  the entry's position
//   "path"   its "Path" (null when absent)
//   "name"   the last component of "Path", as the report shows it (null when
//            "Path" is not a string)
//   "hide"   its "Hide" (null when absent)
// followed by every other key of the entry under its own name, prefixed with
// "_" as often as needed when the name is already taken by the fields above.
// Values map as: string -> string, boolean -> true/false, integer -> number,
// real -> number (null when not finite), date -> "YYYY-MM-DDTHH:MM:SSZ" in
// UTC, data -> base64 string, array -> array, dictionary -> object, anything
// else -> null. An entry that is not a dictionary gives the four fields with
// null values. Ends with a newline.
std::string LoginItemListToJson(CFArrayRef list);

// The last component of path: the last piece between '/' separators, or the
// whole text when it holds no piece (empty, or '/' only).
std::string LastPathComponent(const std::string &path);

#endif
