#include "StringsFile.h"

#include "CFStringInternal.h"

#include <cstdint>

namespace {

// The 1-based line of offset at in text.
int LineAt(std::string_view text, size_t at) {
    size_t end = at < text.size() ? at : text.size();
    int line = 1;
    for (size_t i = 0; i < end; ++i) line += text[i] == '\n';
    return line;
}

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
            if (!ReadString(&key, "a key")) return false;
            if (!SkipSpaceAndComments()) return false;
            if (AtEnd()) return Fail(pos_, "missing '=' or ';' after the key at the end of the file");
            if (s_[pos_] == ';') {
                value = key;
            } else {
                if (s_[pos_] != '=') return Fail(pos_, "missing '=' or ';' after the key");
                ++pos_;
                if (!SkipSpaceAndComments()) return false;
                if (AtEnd()) return Fail(pos_, "missing value after '=' at the end of the file");
                if (!ReadString(&value, "a value")) return false;
                if (!SkipSpaceAndComments()) return false;
                if (AtEnd()) return Fail(pos_, "missing ';' after the value at the end of the file");
                if (s_[pos_] != ';') {
                    return Fail(pos_, "missing ';' after the value (an unescaped '\"' in it?)");
                }
            }
            ++pos_;  // the ';'
            (*table)[std::move(key)] = std::move(value);
        }
    }

    const StringsFault &fault() const { return fault_; }
    // Whether the fault is only that the text ran out.
    bool faultAtEnd() const { return faultAtEnd_; }

private:
    bool AtEnd() const { return pos_ >= s_.size(); }

    // Records the first fault, at the line of offset at; always false.
    bool Fail(size_t at, const char *reason) {
        if (fault_.line == 0) {
            fault_.line = LineAt(s_, at);
            fault_.reason = reason;
            faultAtEnd_ = pos_ >= s_.size();
        }
        return false;
    }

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
                if (end == std::string_view::npos) return Fail(pos_, "unterminated comment");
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

    bool ReadString(std::string *out, const char *what) {
        if (s_[pos_] != '"') {
            size_t start = pos_;
            while (!AtEnd() && IsUnquotedChar(s_[pos_])) ++pos_;
            if (pos_ == start) {
                return Fail(pos_, std::string_view(what) == "a key" ? "syntax error: expected a quoted key"
                                                                     : "syntax error: expected a quoted value");
            }
            out->assign(s_.substr(start, pos_ - start));
            return true;
        }
        size_t open = pos_++;
        while (!AtEnd()) {
            char c = s_[pos_++];
            if (c == '"') return true;
            if (c != '\\') {
                *out += c;
                continue;
            }
            if (AtEnd()) break;
            char e = s_[pos_++];
            switch (e) {
                case 'n': *out += '\n'; break;
                case 't': *out += '\t'; break;
                case 'r': *out += '\r'; break;
                case 'U':
                case 'u':
                    if (!ReadUnicodeEscape(out)) return Fail(pos_, "a \\U escape that is not four hex digits of a character");
                    break;
                default: *out += e; break;  // \" \' \\ and any other character stand for themselves
            }
        }
        return Fail(open, "unterminated string");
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
    StringsFault fault_;
    bool faultAtEnd_ = false;
};

}  // namespace

bool ParseStringsFile(std::string_view bytes, StringsTable *table) {
    return ParseStringsFile(bytes, table, nullptr);
}

bool ParseStringsFile(std::string_view bytes, StringsTable *table, StringsFault *fault) {
    std::string text;
    bool decoded = DecodeText(bytes, &text);
    // A decoding fault truncates the text; parse what came before it.
    Parser parser(text);
    bool parsed = parser.Parse(table);
    if (decoded && parsed) return true;
    if (fault != nullptr) {
        // Text that ran out where the bytes stopped decoding is the
        // bytes' fault, not the syntax's.
        if (!parsed && (decoded || !parser.faultAtEnd())) {
            *fault = parser.fault();
        } else {
            // The text ends where the bytes stopped decoding.
            fault->line = LineAt(text, text.size());
            fault->reason = "bytes that are not UTF-8 (or UTF-16 with a byte-order mark), such as Latin-1";
        }
    }
    return false;
}
