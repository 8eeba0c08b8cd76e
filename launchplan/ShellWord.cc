/*
 * Picks the lightest of three spellings that a shell reads back as the same word.
 */
#include "ShellWord.h"

#include "ShownText.h"

#include <cstdint>
#include <cstring>

namespace {

bool IsPlain(const std::string &word) {
    if (word.empty()) return false;
    for (char c : word) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::strchr("_@%+=:,./-", c) != nullptr;
        if (!plain) return false;
    }
    return true;
}

}  // namespace

std::string ShellWord(const std::string &word) {
    if (IsPlain(word)) return word;
    if (HoldsUnsafeText(word)) return "$'" + EscapedText(word, '\'') + "'";
    std::string out = "'";
    // Nothing can be escaped inside '...', so a quote closes the string, adds \' and reopens it:
    // it's becomes 'it'\''s'.
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
