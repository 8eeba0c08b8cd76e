/*
 * Writes a property list as XML in one recursive pass that appends straight to the caller's
 * string. WritePlainXml adds the head, Append walks the value and calls itself for the items of
 * arrays and dictionaries, and AppendText with AppendEscaped writes keys and strings. The first
 * result other than kWritten ends the walk at every level, and WritePlainXml then clears the
 * partial output.
 */
#include "PlainXml.h"

#include "CFContainers.h"
#include "CFScalars.h"
#include "CFStringInternal.h"
#include "PlistGuard.h"

#include <string_view>

namespace plistcodec {

namespace {

constexpr std::string_view kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
constexpr std::string_view kTail = "</plist>\n";

// Appends text as libplist lays it out, which escapes only '&', '<' and
// '>'; a carriage return goes as a reference so that XML readers do not
// turn it into LF. False, in the same one pass, when XML cannot carry the
// text (XmlCanCarry).
bool AppendEscaped(const std::string &text, std::string &out) {
    // from marks the start of the run not yet copied, so plain stretches go out in one append. For
    // a>b, the a and the entity are written at i = 1, from becomes 2, and the b goes out after the
    // loop.
    size_t from = 0;
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The '>' is the highest ASCII character handled below; 0xEF is let through because it
        // leads the two forbidden code points.
        if (c > '>' && c != 0xEF) continue;  // most of any text
        const char *entity;
        switch (c) {
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '\r': entity = "&#13;"; break;
            case '\t':
            case '\n': continue;
            case 0xEF:
                // U+FFFE and U+FFFF are EF BF BE and EF BF BF in UTF-8.
                if (i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                    (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
                    return false;
                }
                continue;
            default:
                if (c < 0x20) return false;
                continue;
        }
        out.append(text, from, i - from);
        out += entity;
        from = i + 1;
    }
    out.append(text, from, std::string::npos);
    return true;
}

// A key or a string: its tags, opening and closing.
struct Tags {
    std::string_view open, close;
};
// The line break belongs to the closing tag only: one after the opening tag would become part of
// the text.
constexpr Tags kKeyTags{"<key>", "</key>\n"}, kStringTags{"<string>", "</string>\n"};

PlainXml AppendText(const Tags &tags, CFTypeRef string, unsigned depth, std::string &out) {
    out.append(depth, '\t');
    out += tags.open;
    if (!AppendEscaped(CFStringText(static_cast<CFStringRef>(string)), out)) return PlainXml::kRefused;
    out += tags.close;
    return PlainXml::kWritten;
}

PlainXml Append(CFTypeRef value, unsigned depth, std::string &out) {
    // The root is at depth 0, so a value at kMaxDepth itself is still written. This bounds the
    // recursion, even for a container that holds itself.
    if (depth > plistguard::kMaxDepth) return PlainXml::kRefused;
    CFTypeID type = CFGetTypeID(value);
    if (type == kCFStringTypeID) return AppendText(kStringTags, value, depth, out);
    if (type == kCFBooleanTypeID) {
        out.append(depth, '\t');
        out += CFBooleanGetValue(static_cast<CFBooleanRef>(value)) ? "<true/>\n" : "<false/>\n";
        return PlainXml::kWritten;
    }
    if (type == kCFNumberTypeID) {
        auto *n = static_cast<const __CFNumber *>(value);
        if (n->isFloat) return PlainXml::kOther;
        out.append(depth, '\t');
        out += "<integer>";
        out += std::to_string(n->integer);
        out += "</integer>\n";
        return PlainXml::kWritten;
    }
    if (type == kCFArrayTypeID) {
        auto &values = static_cast<const __CFArray *>(value)->values;
        out.append(depth, '\t');
        if (values.empty()) {
            out += "<array/>\n";
            return PlainXml::kWritten;
        }
        out += "<array>\n";
        for (const void *item : values) {
            PlainXml written = Append(item, depth + 1, out);
            if (written != PlainXml::kWritten) return written;
        }
        out.append(depth, '\t');
        out += "</array>\n";
        return PlainXml::kWritten;
    }
    if (type == kCFDictionaryTypeID) {
        auto &pairs = static_cast<const __CFDictionary *>(value)->pairs;
        out.append(depth, '\t');
        if (pairs.empty()) {
            out += "<dict/>\n";
            return PlainXml::kWritten;
        }
        out += "<dict>\n";
        for (auto &[key, item] : pairs) {
            // A key of another type has to be caught here, since AppendText would hand it to
            // CFStringText, which expects a string.
            if (CFGetTypeID(key) != kCFStringTypeID) return PlainXml::kRefused;
            PlainXml written = AppendText(kKeyTags, key, depth + 1, out);
            if (written == PlainXml::kWritten) written = Append(item, depth + 1, out);
            if (written != PlainXml::kWritten) return written;
        }
        out.append(depth, '\t');
        out += "</dict>\n";
        return PlainXml::kWritten;
    }
    // The first such value met ends the walk, so kOther says nothing about the values after it: a
    // date followed by a string with a NUL gives kOther, the reverse order kRefused.
    if (type == kCFDataTypeID || type == kCFDateTypeID || type == kCFKeyedArchiverUIDTypeID) return PlainXml::kOther;
    return PlainXml::kRefused;
}

}  // namespace

// Applies the same character rules as AppendEscaped without writing; a change to one must be made
// in the other, or the two would disagree on which text is refused.
bool XmlCanCarry(const std::string &text) {
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF in UTF-8.
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE)
            return false;
    }
    return true;
}

PlainXml WritePlainXml(CFPropertyListRef value, std::string &out) {
    out.clear();
    out += kHead;
    // Depth 0 puts the root value at the margin although the head has already opened the plist
    // element.
    PlainXml written = Append(value, 0, out);
    if (written != PlainXml::kWritten) {
        out.clear();
        return written;
    }
    out += kTail;
    return written;
}

}  // namespace plistcodec
