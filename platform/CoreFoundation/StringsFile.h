// Reader for ".strings" tables: the `"key" = "value";` files that bundles
// keep per language in <language>.lproj folders.
#ifndef LOGINNOTICE_STRINGSFILE_H
#define LOGINNOTICE_STRINGSFILE_H

#include <map>
#include <string>
#include <string_view>

using StringsTable = std::map<std::string, std::string>;

// Parses the raw bytes of a .strings file: UTF-8 (with or without a
// byte-order mark) or UTF-16 with a byte-order mark. Accepts `"key" =
// "value";` pairs, `"key";` (the key is its own value), unquoted
// alphanumeric keys, /* */ and // comments, and the escapes \" \' \\ \n \t
// \r \Uxxxx (UTF-16 units; a surrogate pair makes one character).
//
// Keys and values in *table are UTF-8; a later pair replaces an earlier one
// with the same key. Returns false when the file is malformed (undecodable
// bytes, an unterminated string or comment, a missing '=' or ';'): *table
// then holds the pairs that came before the fault.
bool ParseStringsFile(std::string_view bytes, StringsTable *table);

// The first fault of a malformed file: the line it is on (1 for the first;
// for an unterminated string or comment, the line it opens on) and a short
// phrase saying what is wrong.
struct StringsFault {
    int line = 0;
    std::string reason;
};

// The same, with *fault (when not NULL) set on a false result.
bool ParseStringsFile(std::string_view bytes, StringsTable *table, StringsFault *fault);

#endif
