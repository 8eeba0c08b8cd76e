// Writing a strings table that reads back exactly as given.
#ifndef LOGINNOTICE_MAKER_STRINGSTEXT_H
#define LOGINNOTICE_MAKER_STRINGSTEXT_H

#include <string>
#include <utility>
#include <vector>

// text as a quoted .strings string: '"' and '\' escaped, newline, tab and
// carriage return as \n \t \r, other control characters as \Uxxxx; every
// other byte, UTF-8 beyond ASCII included, as it is.
std::string QuotedStringsText(const std::string &text);

// A whole table, one `"key" = "value";` line a pair, in order.
std::string StringsTableText(const std::vector<std::pair<std::string, std::string>> &pairs);

#endif
