/*
 * Turns a string into one shell word in the lightest form that can hold it: bare if every
 * character is on a short list, $'...' if some of it cannot be decoded or shown, single quotes
 * otherwise.
 */
#include "ShellWord.h"

#include "ShownText.h"

#include <cstdint>
#include <cstring>

namespace {

bool NeedsAnsiC(const std::string &word) {
    for (size_t i = 0; i < word.size();) {
        uint32_t cp;
        size_t length = DecodeUtf8At(word, i, &cp);
        if (length == 0 || IsUnsafeToShow(cp)) return true;
        i += length;
    }
    return false;
}

bool IsPlain(const std::string &word) {
    // An empty word left bare would vanish from the command line.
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
    if (NeedsAnsiC(word)) return "$'" + EscapedText(word, '\'') + "'";
    std::string out = "'";
    // Nothing can be escaped inside single quotes, so a quote closes them, adds \' and reopens
    // them: a'b becomes 'a'\''b'.
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
