#include "PlistGuard.h"

#include <vector>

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

namespace {

uint64_t ReadBE(const unsigned char *p, unsigned n) {
    uint64_t v = 0;
    for (unsigned k = 0; k < n; k++) v = (v << 8) | p[k];
    return v;
}

// The UTF-8 size of n UTF-16 units (big-endian), as the string is held
// once read: a surrogate is half of a 4-byte character.
uint64_t Utf8Size(const unsigned char *units, uint64_t n) {
    uint64_t bytes = 0;
    for (uint64_t i = 0; i < n; i++) {
        unsigned u = units[2 * i] << 8 | units[2 * i + 1];
        bytes += u < 0x80 ? 1 : u < 0x800 || (u >= 0xD800 && u < 0xE000) ? 2 : 3;
    }
    return bytes;
}

// What one object adds once expanded: its references (containers) or its
// bytes of text (strings and data).
struct Contents {
    uint64_t first = 0, refs = 0;  // where the references start, how many
    uint64_t text = 0;
};

struct BinaryPlist {
    const unsigned char *data;
    size_t size;
    unsigned offsetSize, refSize;
    uint64_t numObjects, top, tableOffset;

    bool Offset(uint64_t object, uint64_t &out) const {
        out = ReadBE(data + tableOffset + object * offsetSize, offsetSize);
        return out >= 8 && out < tableOffset;
    }

    // The length after a marker whose low nibble is 0xF (an integer object
    // follows), else the nibble; pos moves past it. False when malformed.
    bool Length(unsigned char marker, uint64_t &pos, uint64_t &length) const {
        length = marker & 0x0F;
        if (length != 0x0F) return true;
        if (pos >= tableOffset) return false;
        unsigned char intMarker = data[pos];
        if ((intMarker >> 4) != 0x1) return false;
        unsigned width = 1u << (intMarker & 0x0F);
        if (width > 8 || pos + 1 + width > tableOffset) return false;
        length = ReadBE(data + pos + 1, width);
        pos += 1 + width;
        return true;
    }

    // False when the object is malformed.
    bool Inspect(uint64_t object, Contents &out) const {
        uint64_t at;
        out = Contents{};
        if (!Offset(object, at)) return false;
        unsigned char marker = data[at];
        unsigned kind = marker >> 4;
        uint64_t pos = at + 1, length = 0;
        if (kind != 0x4 && kind != 0x5 && kind != 0x6 && kind != 0xA && kind != 0xC && kind != 0xD) return true;
        if (!Length(marker, pos, length) || length > size) return false;
        uint64_t unit = kind == 0x6 ? 2 : kind == 0xA || kind == 0xC ? refSize : kind == 0xD ? 2 * uint64_t{refSize} : 1;
        if (pos + length * unit > tableOffset) return false;
        if (kind == 0x4 || kind == 0x5) {
            out.text = length;
            return true;
        }
        if (kind == 0x6) {
            out.text = Utf8Size(data + pos, length);
            return true;
        }
        out.first = pos;
        out.refs = kind == 0xD ? length * 2 : length;
        return true;
    }

    uint64_t Reference(uint64_t first, uint64_t i) const { return ReadBE(data + first + i * refSize, refSize); }
};

// An object's tree once every reference is expanded. Both fit 32 bits
// within the limits (4 million, 64 MiB), which keeps the walk's memory at
// 9 bytes an object whatever the file claims to hold.
struct Expanded {
    uint32_t values = 0, text = 0;
};
static_assert(kMaxValues < (uint64_t{1} << 32) && kMaxExpandedText < (uint64_t{1} << 32));

}  // namespace

Problem CheckBinary(std::string_view bytes) {
    constexpr size_t kTrailer = 32;
    if (bytes.size() < 8 + kTrailer) return Problem::kDamaged;
    auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *t = data + bytes.size() - kTrailer;
    BinaryPlist p{data, bytes.size(), t[6], t[7], ReadBE(t + 8, 8), ReadBE(t + 16, 8), ReadBE(t + 24, 8)};
    if (p.offsetSize < 1 || p.offsetSize > 8 || p.refSize < 1 || p.refSize > 8) return Problem::kDamaged;
    if (p.numObjects == 0 || p.top >= p.numObjects) return Problem::kDamaged;
    uint64_t tableEnd = bytes.size() - kTrailer;
    if (p.tableOffset < 8 || p.tableOffset > tableEnd || p.numObjects > (tableEnd - p.tableOffset) / p.offsetSize)
        return Problem::kDamaged;

    // Depth-first walk without recursion. expanded[i] is object i's tree with
    // every reference expanded, as libplist or any reader that copies will
    // build it; state 1 marks an object on the current path, so meeting it
    // again is a cycle. Each object is inspected once and each reference
    // adds its target's sums once, so the walk is linear in the file.
    std::vector<Expanded> expanded(p.numObjects);
    std::vector<uint8_t> state(p.numObjects, 0);  // 0 new, 1 on path, 2 done
    struct Frame {
        uint64_t object, first, refs, next, values, text;
    };
    std::vector<Frame> stack;
    // Adds a finished tree to the frame below it; the limit it passes, if any.
    auto add = [&](Frame &f, uint64_t values, uint64_t text) {
        f.values += values;
        f.text += text;
        if (f.values > kMaxValues) return Problem::kPastValues;
        if (f.text > kMaxExpandedText) return Problem::kPastExpandedText;
        return Problem::kNone;
    };
    auto push = [&](uint64_t object) {
        Contents c;
        if (!p.Inspect(object, c)) return Problem::kDamaged;
        if (c.text > kMaxExpandedText) return Problem::kPastExpandedText;
        state[object] = 1;
        stack.push_back(Frame{object, c.first, c.refs, 0, 1, c.text});
        return stack.size() <= kMaxDepth + 1 ? Problem::kNone : Problem::kPastDepth;
    };
    if (Problem problem = push(p.top); problem != Problem::kNone) return problem;
    while (!stack.empty()) {
        Frame &f = stack.back();
        if (f.next < f.refs) {
            uint64_t child = p.Reference(f.first, f.next++);
            if (child >= p.numObjects || state[child] == 1) return Problem::kDamaged;
            Problem problem = state[child] == 2 ? add(f, expanded[child].values, expanded[child].text) : push(child);
            if (problem != Problem::kNone) return problem;
            continue;
        }
        Frame done = f;
        expanded[done.object] = {static_cast<uint32_t>(done.values), static_cast<uint32_t>(done.text)};
        state[done.object] = 2;
        stack.pop_back();
        if (!stack.empty()) {
            if (Problem problem = add(stack.back(), done.values, done.text); problem != Problem::kNone) return problem;
        }
    }
    return Problem::kNone;
}

}  // namespace plistguard
