#include "ShellWord.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The length of the well-formed UTF-8 sequence at word[i] and its code
// point, or 0 for a byte that does not begin one.
size_t DecodeUtf8(const std::string &word, size_t i, uint32_t *cp) {
    unsigned char b = static_cast<unsigned char>(word[i]);
    size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (length == 0 || i + length > word.size()) return 0;
    *cp = length == 1 ? b : b & (0x7F >> length);
    for (size_t k = 1; k < length; k++) {
        unsigned char next = static_cast<unsigned char>(word[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        *cp = (*cp << 6) | (next & 0x3F);
    }
    if (*cp < kMin[length] || *cp > 0x10FFFF || (*cp >= 0xD800 && *cp <= 0xDFFF)) return 0;
    return length;
}

bool IsHostile(uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

bool NeedsAnsiC(const std::string &word) {
    for (size_t i = 0; i < word.size();) {
        uint32_t cp;
        size_t length = DecodeUtf8(word, i, &cp);
        if (length == 0 || IsHostile(cp)) return true;
        i += length;
    }
    return false;
}

bool IsPlain(const std::string &word) {
    if (word.empty()) return false;
    for (char c : word) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::strchr("_@%+=:,./-", c) != nullptr;
        if (!plain) return false;
    }
    return true;
}

std::string AnsiC(const std::string &word) {
    std::string out = "$'";
    char escape[16];
    for (size_t i = 0; i < word.size();) {
        uint32_t cp;
        size_t length = DecodeUtf8(word, i, &cp);
        if (length == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(word[i]));
            out += escape;
            i++;
            continue;
        }
        if (cp == '\'' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp < 0x20 || cp == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(cp));
            out += escape;
        } else if (IsHostile(cp)) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(cp));
            out += escape;
        } else {
            out.append(word, i, length);
        }
        i += length;
    }
    return out + "'";
}

}  // namespace

std::string ShellWord(const std::string &word) {
    if (IsPlain(word)) return word;
    if (NeedsAnsiC(word)) return AnsiC(word);
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
