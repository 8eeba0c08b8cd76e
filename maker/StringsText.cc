/*
 * Writes key and value pairs as the text of a .strings table, escaping each string through
 * QuotedStringsText.
 */
#include "StringsText.h"

#include <cstdio>

std::string QuotedStringsText(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        // Where char is signed, UTF-8 bytes beyond ASCII are negative and would pass as below
        // 0x20; the unsigned value keeps them out of the escapes. Byte 0x07 becomes \U0007.
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\U%04X", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string StringsTableText(const std::vector<std::pair<std::string, std::string>> &pairs) {
    std::string out;
    for (const auto &[key, value] : pairs) out += QuotedStringsText(key) + " = " + QuotedStringsText(value) + ";\n";
    return out;
}
