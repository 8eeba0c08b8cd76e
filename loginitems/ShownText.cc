#include "ShownText.h"

#include <cstdint>
#include <cstdio>

namespace {

// Decodes one UTF-8 sequence at text[i]; its length, or 0 when the bytes
// there are not well-formed UTF-8 (overlong forms and surrogates included).
size_t DecodeUtf8(std::string_view text, size_t i, uint32_t *cp) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b = byte(i);
    size_t length;
    uint32_t min;
    if (b < 0x80) {
        *cp = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        length = 2, min = 0x80, *cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3, min = 0x800, *cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, *cp = b & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; k++) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        *cp = (*cp << 6) | (byte(i + k) & 0x3F);
    }
    if (*cp < min || *cp > 0x10FFFF || (*cp >= 0xD800 && *cp <= 0xDFFF)) return 0;
    return length;
}

bool IsHostile(uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

bool NeedsEscaping(std::string_view text) {
    if (!text.empty() && text[0] == '"') return true;
    for (size_t i = 0; i < text.size();) {
        uint32_t cp;
        size_t length = DecodeUtf8(text, i, &cp);
        if (length == 0 || IsHostile(cp)) return true;
        i += length;
    }
    return false;
}

std::string ShownText(std::string_view text) {
    if (!NeedsEscaping(text)) return std::string(text);
    std::string out = "\"";
    char escape[16];
    for (size_t i = 0; i < text.size();) {
        uint32_t cp;
        size_t length = DecodeUtf8(text, i, &cp);
        if (length == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[i]));
            out += escape;
            i++;
            continue;
        }
        if (cp == '"' || cp == '\\') {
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
            out.append(text.substr(i, length));
        }
        i += length;
    }
    out += '"';
    return out;
}

std::string ShownPath(std::string_view path) {
    constexpr size_t kLongest = 200, kKept = 96;
    if (path.size() <= kLongest) return ShownText(path);
    // Cut at character boundaries, so no sequence is split into bytes.
    size_t head = kKept, tail = path.size() - kKept;
    while (head > 0 && (static_cast<unsigned char>(path[head]) & 0xC0) == 0x80) head--;
    while (tail < path.size() && (static_cast<unsigned char>(path[tail]) & 0xC0) == 0x80) tail++;
    std::string shown = ShownText(std::string(path.substr(0, head)) + "..." + std::string(path.substr(tail)));
    return shown + " (" + std::to_string(path.size()) + " bytes)";
}
