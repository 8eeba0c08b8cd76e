/*
 * Holds CFString text as UTF-8 while lengths and ranges are given in UTF-16 units, and converts
 * between that form and the encodings callers name. Incoming bytes go through DecodeToUTF8, which
 * validates them, so later code can step from lead byte to lead byte. SetText stores text and
 * length together, and both append calls go through it. The mutableObject flag decides whether a
 * string may be appended to and whether a copy can share the object. Functions taking a string
 * check its type through CFCheckedObject before they touch its text.
 */
#include "CFStringInternal.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// Expects well-formed UTF-8, since only lead bytes are looked at. The letter é (C3 A9) counts 1;
// U+1F600 (F0 9F 98 80) counts 1 for its lead byte and 1 more because that byte is F0 or above, so
// 2.
CFIndex CountUTF16Units(std::string_view utf8) {
    CFIndex units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80) units += 1;  // a lead byte starts a code point
        if (c >= 0xF0) units += 1;            // outside the BMP: a surrogate pair
    }
    return units;
}

std::string_view Bytes(const UInt8 *bytes, CFIndex n) {
    return std::string_view(reinterpret_cast<const char *>(bytes), static_cast<size_t>(n));
}

// Converts bytes in encoding to UTF-8; false when they are not valid text
// in it or the encoding is not supported.
bool DecodeToUTF8(const UInt8 *bytes, CFIndex n, CFStringEncoding encoding, bool externalRep,
                  std::string &out) {
    // On false, out may already hold part of the text or the rejected bytes, so callers must drop
    // it, as those here do with their local strings.
    switch (encoding) {
    case kCFStringEncodingUTF8: {
        std::string_view view = Bytes(bytes, n);
        if (externalRep && view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
        if (!CFIsValidUTF8(view)) return false;
        out.assign(view);
        return true;
    }
    case kCFStringEncodingASCII:
        out.assign(reinterpret_cast<const char *>(bytes), static_cast<size_t>(n));
        return CFIsASCII(out);
    case kCFStringEncodingISOLatin1:
        for (CFIndex i = 0; i < n; i++) AppendUTF8(out, bytes[i]);
        return true;
    case kCFStringEncodingUTF16: {
        // A byte-order mark decides; without one, big-endian.
        if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return CFAppendUTF16(Bytes(bytes + 2, n - 2), false, out);
        if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return CFAppendUTF16(Bytes(bytes + 2, n - 2), true, out);
        return CFAppendUTF16(Bytes(bytes, n), true, out);
    }
    case kCFStringEncodingUTF16BE:
        return CFAppendUTF16(Bytes(bytes, n), true, out);
    case kCFStringEncodingUTF16LE:
        return CFAppendUTF16(Bytes(bytes, n), false, out);
    default:
        return false;
    }
}

}  // namespace

// The caller must pass a code point up to 0x10FFFF that is no surrogate; nothing is checked here.
// U+00E9 takes the two-byte branch: 0xE9 >> 6 is 3, giving C3, and the low six bits, 0x29, give
// A9.
void AppendUTF8(std::string &out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool CFIsASCII(std::string_view bytes) {
    for (unsigned char c : bytes)
        if (c >= 0x80) return false;
    return true;
}

// Returns the index where the first bad sequence starts, not that of the byte inside it that
// failed: for 61 C3 the result is 1, because C3 needs a second byte.
size_t CFValidUTF8Length(std::string_view s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            i++;
            continue;
        }
        size_t len;
        // min is the smallest code point that needs this length. C0 80 decodes to 0, below the
        // two-byte minimum of 0x80, and is refused as overlong.
        uint32_t cp, min;
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, min = 0x10000;
        } else {
            return i;
        }
        if (i + len > n) return i;
        for (size_t k = 1; k < len; k++) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
        i += len;
    }
    return i;
}

bool CFIsValidUTF8(std::string_view bytes) { return CFValidUTF8Length(bytes) == bytes.size(); }

bool CFAppendUTF16(std::string_view bytes, bool bigEndian, std::string &out) {
    auto unit = [&](size_t i) -> uint32_t {
        auto b0 = static_cast<unsigned char>(bytes[i]);
        auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
    };
    size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 3 >= bytes.size()) return false;
            uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of two
            // below, with the loop's own, passes both units.
            AppendUTF8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        } else {
            AppendUTF8(out, u);
        }
    }
    return i == bytes.size();
}

__CFString::__CFString(std::string text) : CFObject(kCFStringTypeID) { SetText(std::move(text)); }

// Keeps utf16Length in step with utf8; changing utf8 directly would leave CFStringGetLength and
// the range check in CFStringGetBytes with a stale count. The count is taken from utf8 because
// text has been moved from by then.
void __CFString::SetText(std::string text) {
    utf8 = std::move(text);
    utf16Length = CountUTF16Units(utf8);
}

// Compares bytes, with no Unicode normalization: é as one code point differs from e plus a
// combining accent. The cast needs other to be a string already.
bool __CFString::Equal(const CFObject *other) const {
    return utf8 == static_cast<const __CFString *>(other)->utf8;
}

CFHashCode __CFString::Hash() const { return std::hash<std::string>{}(utf8); }

// The reference points into the object, so it lasts no longer than the string and sees later
// appends.
const std::string &CFStringText(CFStringRef string) {
    return static_cast<const __CFString *>(CFCheckedObject(string, kCFStringTypeID, "CFString"))->utf8;
}

// The text is not checked here. CFStringGetCString and CFStringGetBytes rely on lead bytes to tell
// how many bytes follow, so the caller must have validated it.
CFStringRef CFStringCreateFromUTF8(std::string text) { return new __CFString(std::move(text)); }

extern "C" {

CFTypeID CFStringGetTypeID(void) { return kCFStringTypeID; }

// Equal text gives the same object on each call, so the table keeps it for good and callers get it
// without an extra retain. The lock covers lookup and insertion together; otherwise two threads
// could each create a string for the same text.
CFStringRef __CFStringMakeConstantString(const char *cStr) {
    static std::mutex lock;
    static auto *table = new std::unordered_map<std::string, __CFString *>();
    std::lock_guard<std::mutex> guard(lock);
    auto found = table->find(cStr);
    if (found != table->end()) return found->second;
    if (!CFIsValidUTF8(cStr)) CFFatal("CFSTR given text that is not UTF-8", cStr);
    auto *string = new __CFString(cStr);
    CFMakeImmortal(string);
    table->emplace(cStr, string);
    return string;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char *cStr, CFStringEncoding encoding) {
    if (cStr == nullptr) return nullptr;
    std::string text;
    if (!DecodeToUTF8(reinterpret_cast<const UInt8 *>(cStr), static_cast<CFIndex>(std::strlen(cStr)),
                      encoding, false, text))
        return nullptr;
    return new __CFString(std::move(text));
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8 *bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation) {
    if (numBytes < 0 || (bytes == nullptr && numBytes > 0)) return nullptr;
    std::string text;
    if (!DecodeToUTF8(bytes, numBytes, encoding, isExternalRepresentation, text)) return nullptr;
    return new __CFString(std::move(text));
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef theString) {
    auto *source = static_cast<const __CFString *>(CFCheckedObject(theString, kCFStringTypeID, "CFStringCreateCopy"));
    // Immutable strings never change, so the copy can be the string itself.
    if (!source->mutableObject) return static_cast<CFStringRef>(CFRetain(theString));
    // A mutable source may change later, so its text is duplicated into a separate object.
    return new __CFString(source->utf8);
}

CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex) {
    auto *string = new __CFString("");
    string->mutableObject = true;
    return string;
}

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFStringRef theString) {
    auto *string = new __CFString(CFStringText(theString));
    string->mutableObject = true;
    return string;
}

void CFStringAppendCString(CFMutableStringRef theString, const char *cStr, CFStringEncoding encoding) {
    CFCheckedObject(theString, kCFStringTypeID, "CFStringAppendCString");
    if (!theString->mutableObject) CFFatal("CFStringAppendCString on an immutable string", theString);
    std::string text;
    // Null or undecodable input leaves the string as it was, and the caller is not told.
    if (cStr == nullptr || !DecodeToUTF8(reinterpret_cast<const UInt8 *>(cStr),
                                         static_cast<CFIndex>(std::strlen(cStr)), encoding, false, text))
        return;
    theString->SetText(theString->utf8 + text);
}

void CFStringAppend(CFMutableStringRef theString, CFStringRef appendedString) {
    CFCheckedObject(theString, kCFStringTypeID, "CFStringAppend");
    if (!theString->mutableObject) CFFatal("CFStringAppend on an immutable string", theString);
    // The sum is built as a new string before SetText replaces utf8, so appending a string to
    // itself works: ab becomes abab.
    theString->SetText(theString->utf8 + CFStringText(appendedString));
}

CFIndex CFStringGetLength(CFStringRef theString) {
    return static_cast<const __CFString *>(CFCheckedObject(theString, kCFStringTypeID, "CFStringGetLength"))
        ->utf16Length;
}

Boolean CFStringGetCString(CFStringRef theString, char *buffer, CFIndex bufferSize, CFStringEncoding encoding) {
    const std::string &text = CFStringText(theString);
    if (buffer == nullptr || bufferSize <= 0) return false;
    std::string converted;
    const std::string *out = &text;
    switch (encoding) {
    case kCFStringEncodingUTF8:
        break;
    case kCFStringEncodingASCII:
        if (!CFIsASCII(text)) return false;
        break;
    case kCFStringEncodingISOLatin1: {
        size_t i = 0;
        while (i < text.size()) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (c < 0x80) {
                converted += static_cast<char>(c), i++;
            } else if ((c & 0xE0) == 0xC0) {
                // Valid UTF-8 guarantees the second byte. C3 A9 gives (3 << 6) | 0x29 = 0xE9,
                // which fits; C4 80 gives 0x100 and fails the whole call.
                uint32_t cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
                if (cp > 0xFF) return false;
                converted += static_cast<char>(cp), i += 2;
            } else {
                return false;
            }
        }
        out = &converted;
        break;
    }
    default:
        return false;
    }
    // The whole text and its terminating zero must fit. Text holding a NUL
    // cannot be had whole as a C string: its reader would see only the part
    // before it (a path "/X.app\0/more" would pass for "/X.app").
    if (static_cast<CFIndex>(out->size()) + 1 > bufferSize) return false;
    if (out->find('\0') != std::string::npos) return false;
    std::memcpy(buffer, out->data(), out->size());
    buffer[out->size()] = '\0';
    return true;
}

// Returns the UTF-16 units converted, while usedBufLen receives bytes. A null buffer only
// measures, ignoring maxBufLen. Whole code points are written and no terminating zero is added, so
// a caller whose buffer filled up can go on from location plus the returned count.
CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8,
                         Boolean, UInt8 *buffer, CFIndex maxBufLen, CFIndex *usedBufLen) {
    const std::string &text = CFStringText(theString);
    if (usedBufLen != nullptr) *usedBufLen = 0;
    CFIndex length = CFStringGetLength(theString);
    // Comparing the length with what is left after location avoids the overflow that adding the
    // two could cause.
    if (encoding != kCFStringEncodingUTF8 || range.location < 0 || range.length < 0 ||
        range.location > length || range.length > length - range.location) {
        return 0;
    }
    // Walk code points, counting UTF-16 units, to the range's first byte.
    auto sequenceLength = [](unsigned char lead) -> size_t {
        return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    };
    size_t at = 0;
    CFIndex unit = 0;
    while (unit < range.location && at < text.size()) {
        size_t bytes = sequenceLength(static_cast<unsigned char>(text[at]));
        at += bytes;
        unit += bytes == 4 ? 2 : 1;
    }
    CFIndex converted = 0, used = 0;
    while (converted < range.length && at < text.size()) {
        size_t bytes = sequenceLength(static_cast<unsigned char>(text[at]));
        CFIndex units = bytes == 4 ? 2 : 1;
        // Take the letter a followed by U+1F600 and a range of length 2 from 0: a uses one unit,
        // the pair would make 3, so 1 is returned with one byte used.
        if (converted + units > range.length) break;  // half a surrogate pair
        if (buffer != nullptr) {
            if (used + static_cast<CFIndex>(bytes) > maxBufLen) break;
            std::memcpy(buffer + used, text.data() + at, bytes);
        }
        used += static_cast<CFIndex>(bytes);
        converted += units;
        at += bytes;
    }
    if (usedBufLen != nullptr) *usedBufLen = used;
    return converted;
}

// The pointer leads into the string's own storage and becomes invalid when the text changes or the
// object is freed. Null is a normal answer, for non-ASCII text asked for as ASCII and for other
// encodings, so callers need CFStringGetCString to fall back on.
const char *CFStringGetCStringPtr(CFStringRef theString, CFStringEncoding encoding) {
    const std::string &text = CFStringText(theString);
    if (encoding == kCFStringEncodingUTF8) return text.c_str();
    if (encoding == kCFStringEncodingASCII) return CFIsASCII(text) ? text.c_str() : nullptr;
    return nullptr;
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
    switch (encoding) {
    // A single unit needs at most 3 bytes; a surrogate pair needs 4 for its two units, within the
    // 6 allowed. The terminating zero is not included, so a buffer for CFStringGetCString needs
    // one byte more.
    case kCFStringEncodingUTF8: return length * 3;
    case kCFStringEncodingASCII:
    case kCFStringEncodingISOLatin1: return length;
    default: return length * 4;
    }
}

// Of the options only kCFCompareCaseInsensitive is looked at. Without it bytes are compared as
// unsigned values, which for UTF-8 is code point order.
CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2, CFOptionFlags options) {
    const std::string &a = CFStringText(theString1);
    const std::string &b = CFStringText(theString2);
    int r;
    if (options & kCFCompareCaseInsensitive) {
        r = 0;
        size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n && r == 0; i++) {
            // Only ASCII letters are folded, so É and é stay different. ABC against abd reaches 99
            // - 100 = -1 and is less.
            int ca = (a[i] >= 'A' && a[i] <= 'Z') ? a[i] + 32 : static_cast<unsigned char>(a[i]);
            int cb = (b[i] >= 'A' && b[i] <= 'Z') ? b[i] + 32 : static_cast<unsigned char>(b[i]);
            r = ca - cb;
        }
        if (r == 0) r = (a.size() > b.size()) - (a.size() < b.size());
    } else {
        r = a.compare(b);
    }
    return r < 0 ? kCFCompareLessThan : r > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

}  // extern "C"
