#include "PlistGuard.h"

namespace plistguard {

const char *Describe(Problem problem) {
    switch (problem) {
    case Problem::kNone: return "";
    case Problem::kDamaged: return "it is damaged";
    case Problem::kPastFileSize: return "it is past the limit of 64 MiB";
    case Problem::kPastDepth: return "it is past the limit of 512 nested containers";
    case Problem::kPastValues: return "it is past the limit of 4 million values";
    case Problem::kPastExpandedText: return "it is past the limit of 64 MiB of text once expanded";
    }
    return "it is damaged";
}
static_assert(kMaxFileSize == 64u << 20 && kMaxDepth == 512 && kMaxValues == 4'000'000 &&
              kMaxExpandedText == 64u << 20, "the phrases of Describe name these limits");

bool IsBinary(std::string_view bytes) { return bytes.substr(0, 6) == "bplist"; }

namespace {

// The XML check must split the text into the same pieces as libplist, or
// nesting it cannot see still reaches libplist. libplist skips text in
// double quotes (never single) while it looks for the end of a tag, a
// declaration or a processing instruction; it takes comments and CDATA
// sections whole, without quotes.

// The first of `stops` at or after `at` outside double quotes; npos when
// there is none or a quote is left open.
size_t FindOutsideQuotes(std::string_view s, size_t at, std::string_view stops) {
    for (; at < s.size(); at++) {
        if (s[at] == '"') {
            at = s.find('"', at + 1);
            if (at == std::string_view::npos) return at;
        } else if (stops.find(s[at]) != std::string_view::npos) {
            return at;
        }
    }
    return std::string_view::npos;
}

// Where `text` starts at or after `at`, outside double quotes.
size_t FindTextOutsideQuotes(std::string_view s, size_t at, std::string_view text) {
    for (; at < s.size(); at++) {
        if (s.substr(at, text.size()) == text) return at;
        if (s[at] == '"') {
            at = s.find('"', at + 1);
            if (at == std::string_view::npos) return at;
        }
    }
    return std::string_view::npos;
}

bool StartsWith(std::string_view s, size_t at, std::string_view prefix) { return s.substr(at, prefix.size()) == prefix; }

}  // namespace

Problem CheckXml(std::string_view s) {
    // XML text cannot hold a NUL; libplist would cut the string at it and a
    // later write would store the cut text.
    if (s.size() > kMaxFileSize) return Problem::kPastFileSize;
    if (s.find('\0') != std::string_view::npos) return Problem::kDamaged;
    constexpr auto npos = std::string_view::npos;
    unsigned depth = 0;
    uint64_t elements = 0;
    size_t i = 0;
    // Where a piece has no end, libplist stops there (or stopped earlier,
    // inside a string or after the root) and rejects the rest: the text
    // checked so far is all it builds.
    while ((i = s.find('<', i)) != npos) {
        if (StartsWith(s, i, "<!--") || StartsWith(s, i, "<![CDATA[")) {
            // A CDATA section is text inside a string; elsewhere libplist
            // stops at it.
            bool comment = s[i + 2] == '-';
            size_t end = s.find(comment ? "-->" : "]]>", i + (comment ? 4 : 9));
            if (end == npos) return Problem::kNone;
            i = end + 3;
            continue;
        }
        if (StartsWith(s, i, "<!DOCTYPE")) {
            // An internal subset ("[...]") is refused rather than skipped:
            // a plist has no use for one, and what it holds is never read.
            size_t end = FindOutsideQuotes(s, i + 9, "[>");
            if (end == npos) return Problem::kNone;
            if (s[end] == '[') return Problem::kDamaged;
            i = end + 1;
            continue;
        }
        if (StartsWith(s, i, "<!")) return Problem::kDamaged;  // no other declaration belongs in a plist
        if (StartsWith(s, i, "<?")) {
            size_t end = FindTextOutsideQuotes(s, i + 1, "?>");  // "<?>" is a whole one to libplist
            if (end == npos) return Problem::kNone;
            i = end + 2;
            continue;
        }
        // A tag: its name runs to a space or an angle bracket, then any
        // attributes to the first '>' outside quotes. A '<' before it ends
        // libplist's reading.
        size_t nameEnd = s.find_first_of(" \t\r\n<>", i + 1);
        if (nameEnd == npos) return Problem::kNone;
        size_t close = s[nameEnd] == '>' ? nameEnd : FindOutsideQuotes(s, nameEnd, "<>");
        if (close == npos || s[close] == '<') return Problem::kNone;
        std::string_view name = s.substr(i + 1, nameEnd - i - 1);
        bool empty = s[close - 1] == '/';
        if (empty && nameEnd == close) name.remove_suffix(1);  // "<array/>"
        i = close + 1;
        bool container = name == "array" || name == "dict";
        if (name == "/array" || name == "/dict") {
            if (depth > 0) depth--;
            continue;
        }
        if (!name.empty() && name[0] == '/') continue;
        if (++elements > kMaxValues) return Problem::kPastValues;
        if (container && !empty && ++depth > kMaxDepth) return Problem::kPastDepth;
    }
    return Problem::kNone;
}

}  // namespace plistguard
