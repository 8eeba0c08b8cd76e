#include "ListJson.h"

#include "ShownText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <vector>

namespace {

// Seconds from the Unix epoch to the platform's reference date, 2001-01-01.
constexpr double kAbsoluteTimeToUnix = 978307200.0;

// JSON strings keep the exact text. What a terminal would act on (control
// characters, DEL, C1 controls, bidirectional marks) is written as \uXXXX,
// which JSON reads back as the same character, so `list --json` is safe to
// show as well as exact.
void AppendQuoted(std::string *out, const std::string &text) {
    out->push_back('"');
    for (size_t i = 0; i < text.size();) {
        uint32_t codePoint;
        size_t length = DecodeUtf8At(text, i, &codePoint);
        if (length == 0) {
            // Not reached for text from a string, which is always UTF-8.
            *out += "\\ufffd";
            i++;
            continue;
        }
        switch (codePoint) {
            case '"': *out += "\\\""; break;
            case '\\': *out += "\\\\"; break;
            case '\n': *out += "\\n"; break;
            case '\t': *out += "\\t"; break;
            case '\r': *out += "\\r"; break;
            default:
                if (IsUnsafeToShow(codePoint)) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(codePoint));
                    *out += escape;
                } else {
                    out->append(text, i, length);
                }
        }
        i += length;
    }
    out->push_back('"');
}

void AppendReal(std::string *out, double value) {
    if (!std::isfinite(value)) {
        *out += "null";
        return;
    }
    // The shortest form that reads back as the same double.
    char text[40];
    for (int precision = 15; precision <= 17; precision++) {
        std::snprintf(text, sizeof text, "%.*g", precision, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    *out += text;
}

void AppendDate(std::string *out, CFAbsoluteTime at) {
    double unixTime = at + kAbsoluteTimeToUnix;
    double whole = std::floor(unixTime);
    time_t seconds = static_cast<time_t>(whole);
    struct tm utc;
    char text[64];
    if (gmtime_r(&seconds, &utc) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc) == 0) {
        *out += "null";
        return;
    }
    std::string stamp = text;
    long micros = std::lround((unixTime - whole) * 1e6);
    if (micros > 0 && micros < 1000000) {
        char fraction[16];
        std::snprintf(fraction, sizeof fraction, ".%06ld", micros);
        std::string digits = fraction;
        digits.erase(digits.find_last_not_of('0') + 1);
        stamp += digits;
    }
    AppendQuoted(out, stamp + "Z");
}

void AppendBase64(std::string *out, const UInt8 *bytes, CFIndex length) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out->push_back('"');
    for (CFIndex i = 0; i < length; i += 3) {
        UInt32 group = static_cast<UInt32>(bytes[i]) << 16;
        if (i + 1 < length) group |= static_cast<UInt32>(bytes[i + 1]) << 8;
        if (i + 2 < length) group |= bytes[i + 2];
        out->push_back(kAlphabet[(group >> 18) & 63]);
        out->push_back(kAlphabet[(group >> 12) & 63]);
        out->push_back(i + 1 < length ? kAlphabet[(group >> 6) & 63] : '=');
        out->push_back(i + 2 < length ? kAlphabet[group & 63] : '=');
    }
    out->push_back('"');
}

void AppendIndent(std::string *out, int depth) {
    out->push_back('\n');
    out->append(static_cast<size_t>(depth) * 2, ' ');
}

void AppendValue(std::string *out, CFTypeRef value, int depth);

void AppendMember(std::string *out, bool *first, int depth, const std::string &key,
                  CFTypeRef value) {
    if (!*first) out->push_back(',');
    *first = false;
    AppendIndent(out, depth);
    AppendQuoted(out, key);
    *out += ": ";
    AppendValue(out, value, depth);
}

void AppendDictionary(std::string *out, CFDictionaryRef dictionary, int depth) {
    CFIndex count = CFDictionaryGetCount(dictionary);
    if (count == 0) {
        *out += "{}";
        return;
    }
    std::vector<const void *> keys(static_cast<size_t>(count));
    std::vector<const void *> values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
    *out += "{";
    bool first = true;
    for (CFIndex i = 0; i < count; i++) {
        std::string key;
        // Property-list keys are strings; anything else cannot be a JSON key.
        if (CFGetTypeID(keys[i]) != CFStringGetTypeID() ||
            !CopyWholeText(static_cast<CFStringRef>(keys[i]), &key)) {
            continue;
        }
        AppendMember(out, &first, depth + 1, key, values[i]);
    }
    if (first) {
        *out += "}";
        return;
    }
    AppendIndent(out, depth);
    *out += "}";
}

void AppendArray(std::string *out, CFArrayRef array, int depth) {
    CFIndex count = CFArrayGetCount(array);
    if (count == 0) {
        *out += "[]";
        return;
    }
    *out += "[";
    for (CFIndex i = 0; i < count; i++) {
        if (i > 0) out->push_back(',');
        AppendIndent(out, depth + 1);
        AppendValue(out, CFArrayGetValueAtIndex(array, i), depth + 1);
    }
    AppendIndent(out, depth);
    *out += "]";
}

void AppendValue(std::string *out, CFTypeRef value, int depth) {
    if (value == nullptr) {
        *out += "null";
        return;
    }
    CFTypeID type = CFGetTypeID(value);
    if (type == CFStringGetTypeID()) {
        std::string text;
        if (CopyWholeText(static_cast<CFStringRef>(value), &text)) {
            AppendQuoted(out, text);
        } else {
            *out += "null";
        }
    } else if (type == CFBooleanGetTypeID()) {
        *out += value == kCFBooleanTrue ? "true" : "false";
    } else if (type == CFNumberGetTypeID()) {
        CFNumberRef number = static_cast<CFNumberRef>(value);
        SInt64 whole = 0;
        double real = 0;
        if (!CFNumberIsFloatType(number) && CFNumberGetValue(number, kCFNumberSInt64Type, &whole)) {
            *out += std::to_string(whole);
        } else if (CFNumberGetValue(number, kCFNumberFloat64Type, &real)) {
            AppendReal(out, real);
        } else {
            *out += "null";
        }
    } else if (type == CFDateGetTypeID()) {
        AppendDate(out, CFDateGetAbsoluteTime(static_cast<CFDateRef>(value)));
    } else if (type == CFDataGetTypeID()) {
        CFDataRef data = static_cast<CFDataRef>(value);
        AppendBase64(out, CFDataGetBytePtr(data), CFDataGetLength(data));
    } else if (type == CFArrayGetTypeID()) {
        AppendArray(out, static_cast<CFArrayRef>(value), depth);
    } else if (type == CFDictionaryGetTypeID()) {
        AppendDictionary(out, static_cast<CFDictionaryRef>(value), depth);
    } else {
        *out += "null";
    }
}

void AppendEntry(std::string *out, CFTypeRef entry, CFIndex index) {
    const int depth = 1;
    *out += "{";
    CFTypeRef path = nullptr, hide = nullptr;
    CFDictionaryRef dictionary = nullptr;
    if (CFGetTypeID(entry) == CFDictionaryGetTypeID()) {
        dictionary = static_cast<CFDictionaryRef>(entry);
        path = CFDictionaryGetValue(dictionary, CFSTR("Path"));
        hide = CFDictionaryGetValue(dictionary, CFSTR("Hide"));
    }

    AppendIndent(out, depth + 1);
    *out += "\"index\": " + std::to_string(index);
    bool first = false;
    AppendMember(out, &first, depth + 1, "path", path);
    std::string pathText;
    bool hasName = path != nullptr && CFGetTypeID(path) == CFStringGetTypeID() &&
                   CopyWholeText(static_cast<CFStringRef>(path), &pathText);
    out->push_back(',');
    AppendIndent(out, depth + 1);
    *out += "\"name\": ";
    if (hasName) {
        AppendQuoted(out, LastPathComponent(pathText));
    } else {
        *out += "null";
    }
    AppendMember(out, &first, depth + 1, "hide", hide);

    if (dictionary != nullptr) {
        std::set<std::string> taken = {"index", "path", "name", "hide"};
        CFIndex count = CFDictionaryGetCount(dictionary);
        std::vector<const void *> keys(static_cast<size_t>(count));
        std::vector<const void *> values(static_cast<size_t>(count));
        CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
        for (CFIndex i = 0; i < count; i++) {
            std::string key;
            if (CFGetTypeID(keys[i]) != CFStringGetTypeID() ||
                !CopyWholeText(static_cast<CFStringRef>(keys[i]), &key) || key == "Path" ||
                key == "Hide") {
                continue;
            }
            while (taken.count(key) != 0) key.insert(0, "_");
            taken.insert(key);
            AppendMember(out, &first, depth + 1, key, values[i]);
        }
    }
    AppendIndent(out, depth);
    *out += "}";
}

}  // namespace

bool CopyWholeText(CFStringRef string, std::string *text) {
    CFIndex length = CFStringGetLength(string), size = 0;
    if (CFStringGetBytes(string, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, nullptr, 0,
                         &size) != length) {
        return false;
    }
    text->assign(static_cast<size_t>(size), '\0');
    return CFStringGetBytes(string, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false,
                            reinterpret_cast<UInt8 *>(text->data()), size, nullptr) == length;
}

std::string LastPathComponent(const std::string &path) {
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return path;
    size_t start = path.find_last_of('/', end);
    start = start == std::string::npos ? 0 : start + 1;
    return path.substr(start, end + 1 - start);
}

std::string LoginItemListToJson(CFArrayRef list) {
    CFIndex count = list != nullptr ? CFArrayGetCount(list) : 0;
    if (count == 0) return "[]\n";
    std::string out = "[";
    for (CFIndex i = 0; i < count; i++) {
        if (i > 0) out.push_back(',');
        AppendIndent(&out, 1);
        AppendEntry(&out, CFArrayGetValueAtIndex(list, i), i);
    }
    out += "\n]\n";
    return out;
}
