// Arbitrary bytes as a bundle's .strings table. Beyond not crashing: a
// successful parse gives UTF-8 keys and values, and the table written back
// out in the plainest form parses to the same table.
#include "StringsFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Well-formed UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool IsUtf8(const std::string &s) {
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        uint32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (size_t k = 1; k < n; k++) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = cp << 6 | (cc & 0x3F);
        }
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

std::string Quoted(const std::string &s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

void Fail(const char *what) {
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    StringsTable table;
    if (!ParseStringsFile(std::string_view(reinterpret_cast<const char *>(data), size), &table)) return 0;
    std::string rewritten;
    for (const auto &[key, value] : table) {
        if (!IsUtf8(key) || !IsUtf8(value)) Fail("a parsed key or value is not UTF-8");
        rewritten += Quoted(key) + " = " + Quoted(value) + ";\n";
    }
    StringsTable again;
    if (!ParseStringsFile(rewritten, &again)) Fail("the table written back out does not parse");
    if (again != table) Fail("the table written back out parses differently");
    return 0;
}
