#include "StringsFile.h"

#include "CFStringInternal.h"

#include <cstdint>

namespace {

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Copies the valid UTF-8 prefix; false when it is not the whole input.
bool DecodeUTF8(std::string_view bytes, std::string *out) {
    out->assign(bytes.substr(0, CFValidUTF8Length(bytes)));
    return out->size() == bytes.size();
}

// A decoding fault keeps the text before it, so that the pairs ahead of the
// fault can still be read.
bool DecodeText(std::string_view bytes, std::string *text) {
    auto starts = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
    if (starts("\xEF\xBB\xBF")) return DecodeUTF8(bytes.substr(3), text);
    if (starts("\xFE\xFF")) return CFAppendUTF16(bytes.substr(2), true, *text);
    if (starts("\xFF\xFE")) return CFAppendUTF16(bytes.substr(2), false, *text);
    return DecodeUTF8(bytes, text);
}

class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    bool Parse(StringsTable *table) {
        for (;;) {
            if (!SkipSpaceAndComments()) return false;
            if (AtEnd()) return true;
            std::string key, value;
            if (!ReadString(&key)) return false;
            if (!SkipSpaceAndComments() || AtEnd()) return false;
            if (s_[pos_] == ';') {
                value = key;
            } else {
                if (s_[pos_] != '=') return false;
                ++pos_;
                if (!SkipSpaceAndComments() || AtEnd() || !ReadString(&value)) return false;
                if (!SkipSpaceAndComments() || AtEnd() || s_[pos_] != ';') return false;
            }
            ++pos_;  // the ';'
            (*table)[std::move(key)] = std::move(value);
        }
    }

private:
    bool AtEnd() const { return pos_ >= s_.size(); }

    // False on an unterminated block comment.
    bool SkipSpaceAndComments() {
        while (!AtEnd()) {
            char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (s_.substr(pos_, 2) == "//") {
                size_t eol = s_.find('\n', pos_);
                pos_ = eol == std::string_view::npos ? s_.size() : eol + 1;
            } else if (s_.substr(pos_, 2) == "/*") {
                size_t end = s_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) return false;
                pos_ = end + 2;
            } else {
                return true;
            }
        }
        return true;
    }

    static bool IsUnquotedChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '$' || c == '.' || c == ':' || c == '-' || c == '+';
    }

    bool ReadString(std::string *out) {
        if (s_[pos_] != '"') {
            size_t start = pos_;
            while (!AtEnd() && IsUnquotedChar(s_[pos_])) ++pos_;
            if (pos_ == start) return false;
            out->assign(s_.substr(start, pos_ - start));
            return true;
        }
        ++pos_;
        while (!AtEnd()) {
            char c = s_[pos_++];
            if (c == '"') return true;
            if (c != '\\') {
                *out += c;
                continue;
            }
            if (AtEnd()) return false;
            char e = s_[pos_++];
            switch (e) {
                case 'n': *out += '\n'; break;
                case 't': *out += '\t'; break;
                case 'r': *out += '\r'; break;
                case 'U':
                case 'u':
                    if (!ReadUnicodeEscape(out)) return false;
                    break;
                default: *out += e; break;  // \" \' \\ and any other character stand for themselves
            }
        }
        return false;
    }

    bool ReadHex4(uint32_t *unit) {
        if (pos_ + 4 > s_.size()) return false;
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s_[pos_ + k];
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            v = v << 4 | d;
        }
        pos_ += 4;
        *unit = v;
        return true;
    }

    // \Uxxxx after the 'U'. A high surrogate must be followed by a \U low
    // surrogate; a lone one cannot be written as UTF-8 and is a fault.
    bool ReadUnicodeEscape(std::string *out) {
        uint32_t u;
        if (!ReadHex4(&u)) return false;
        if (IsLowSurrogate(u)) return false;
        if (IsHighSurrogate(u)) {
            if (s_.substr(pos_, 2) != "\\U" && s_.substr(pos_, 2) != "\\u") return false;
            pos_ += 2;
            uint32_t low;
            if (!ReadHex4(&low) || !IsLowSurrogate(low)) return false;
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUTF8(*out, u);
        return true;
    }

    std::string_view s_;
    size_t pos_ = 0;
};

}  // namespace

bool ParseStringsFile(std::string_view bytes, StringsTable *table) {
    std::string text;
    bool decoded = DecodeText(bytes, &text);
    // A decoding fault truncates the text; parse what came before it.
    bool parsed = Parser(text).Parse(table);
    return decoded && parsed;
}
