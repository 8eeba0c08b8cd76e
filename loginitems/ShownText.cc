/*
 * Decides whether text can go to a terminal as it stands and, if not, builds an escaped copy. The
 * checks and the escaper share one decoder, which takes the text sequence by sequence and returns
 * 0 for malformed bytes, so they agree on where a sequence ends. Results depend on the LC_CTYPE
 * locale in force at the call.
 */
#include "ShownText.h"

#include <langinfo.h>
#include <strings.h>

#include <cstdio>

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

void AppendEscape(std::string *out, const char *format, unsigned value) {
    char escape[16];
    std::snprintf(escape, sizeof escape, format, value);
    *out += escape;
}

}  // namespace

// The caller keeps at below text.size(). When 0 comes back, *codePoint may be unset or hold a
// partial value, so the length is tested first. The bytes E2 80 AE give 0x2, then 0x80, then
// 0x202E, with length 3.
size_t DecodeUtf8At(std::string_view text, size_t at, uint32_t *codePoint) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(at);
    size_t length;
    uint32_t least;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, least = 0x80, *codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, least = 0x800, *codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, least = 0x10000, *codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (length > text.size() - at) return 0;
    for (size_t k = 1; k < length; k++) {
        if (!IsContinuationByte(text[at + k])) return 0;
        *codePoint = (*codePoint << 6) | (byte(at + k) & 0x3F);
    }
    // The least value rejects overlong forms: C0 80 decodes to 0, below the 0x80 a two-byte
    // sequence must reach.
    if (*codePoint < least || *codePoint > 0x10FFFF || (*codePoint >= 0xD800 && *codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

bool IsUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        uint32_t codePoint;
        size_t length = DecodeUtf8At(text, i, &codePoint);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

bool IsUnsafeToShow(uint32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) ||
           (codePoint >= 0x202A && codePoint <= 0x202E) || (codePoint >= 0x2066 && codePoint <= 0x2069);
}

bool LocaleIsUtf8() {
    const char *codeset = nl_langinfo(CODESET);
    return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0;
}

bool HoldsUnsafeText(std::string_view text) {
    if (!LocaleIsUtf8()) {
        for (char c : text) {
            if (static_cast<unsigned char>(c) >= 0x80) return true;
        }
    }
    for (size_t i = 0; i < text.size();) {
        uint32_t codePoint;
        size_t length = DecodeUtf8At(text, i, &codePoint);
        if (length == 0 || IsUnsafeToShow(codePoint)) return true;
        i += length;
    }
    return false;
}

bool NeedsEscaping(std::string_view text) {
    return (!text.empty() && text[0] == '"') || HoldsUnsafeText(text);
}

std::string EscapedText(std::string_view text, char quote) {
    std::string out;
    bool utf8 = LocaleIsUtf8();
    for (size_t i = 0; i < text.size();) {
        uint32_t codePoint;
        size_t length = DecodeUtf8At(text, i, &codePoint);
        // Only one byte is consumed here, so the next pass starts inside the sequence: where the
        // locale is not UTF-8, C3 A9 gives \xc3, then A9 is a stray byte and gives \xa9.
        if (length == 0 || (!utf8 && codePoint >= 0x80)) {
            AppendEscape(&out, "\\x%02x", static_cast<unsigned char>(text[i]));
            i++;
            continue;
        }
        if (codePoint == static_cast<unsigned char>(quote) || codePoint == '\\') {
            out += '\\';
            out += static_cast<char>(codePoint);
        } else if (codePoint == '\n') {
            out += "\\n";
        } else if (codePoint == '\r') {
            out += "\\r";
        } else if (codePoint == '\t') {
            out += "\\t";
        } else if (codePoint < 0x20 || codePoint == 0x7F) {
            AppendEscape(&out, "\\x%02x", codePoint);
        } else if (IsUnsafeToShow(codePoint)) {
            AppendEscape(&out, "\\u%04x", codePoint);
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

std::string ShownText(std::string_view text) {
    if (!NeedsEscaping(text)) return std::string(text);
    return "\"" + EscapedText(text, '"') + "\"";
}

// For 4096 bytes, head starts at 96 and tail at 4000; head moves back and tail forward off
// continuation bytes, so neither part exceeds 96 bytes. Past 200 bytes the two parts cannot
// overlap. The shortened text is escaped as a whole, while the length shown is that of the full
// path.
std::string ShownPath(std::string_view path) {
    constexpr size_t kLongest = 200, kKept = 96;
    if (path.size() <= kLongest) return ShownText(path);
    // Cut at character boundaries, so that no sequence is split into bytes
    // that would show as \x escapes of text that is not there. "..." rather
    // than an ellipsis character: it reads the same in any locale.
    size_t head = kKept, tail = path.size() - kKept;
    while (head > 0 && IsContinuationByte(path[head])) head--;
    while (tail < path.size() && IsContinuationByte(path[tail])) tail++;
    std::string cut = std::string(path.substr(0, head)) + "..." + std::string(path.substr(tail));
    return ShownText(cut) + " (" + std::to_string(path.size()) + " bytes)";
}
