// The login-item list as JSON, for `loginitems list --json`, and its
// count and one entry, for `count --json` and `show --json`.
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
// Strings keep their whole text (NUL characters included); control
// characters, DEL, C1 controls and bidirectional marks are written as
// \uXXXX, so the output is exact and still safe on a terminal. The entry's
// fields are followed by every other key of the entry under its own name, prefixed with
// "_" as often as needed when the name is already taken by the fields above.
// Values map as: string -> string, boolean -> true/false, integer -> number,
// real -> number (null when not finite), date -> "YYYY-MM-DDTHH:MM:SSZ" in
// UTC, data -> base64 string, array -> array, dictionary -> object, anything
// else -> null. An entry that is not a dictionary gives the four fields with
// null values. Ends with a newline.
std::string LoginItemListToJson(CFArrayRef list);

// The entry (borrowed) at index of a list as the one object the array above
// holds for it, at the top level, ending with a newline.
std::string LoginItemToJson(CFTypeRef entry, CFIndex index);

// JSON text as the library dumps it (UTF-8), with what a terminal acts on
// inside strings (DEL, C1 controls, bidirectional marks) written as
// \uXXXX, as every JSON output of the command is.
std::string SafeJsonText(const std::string &json);

// The number of entries as an object {"count": N}, ending with a newline.
std::string LoginItemCountToJson(CFIndex count);

#endif
