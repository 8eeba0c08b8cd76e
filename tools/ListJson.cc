#include "ListJson.h"

#include "CFText.h"
#include "LoginItemsNames.h"
#include "PathText.h"
#include "ShownText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// Seconds from the Unix epoch to the platform's reference date, 2001-01-01.
constexpr double kAbsoluteTimeToUnix = 978307200.0;

// The largest whole number a double holds exactly; reals up to it that are
// whole print as integers, as this command has always printed them.
constexpr double kExactWhole = 9007199254740992.0;

Json DateValue(CFAbsoluteTime at) {
    double unixTime = at + kAbsoluteTimeToUnix;
    double whole = std::floor(unixTime);
    time_t seconds = static_cast<time_t>(whole);
    struct tm utc;
    char text[64];
    if (gmtime_r(&seconds, &utc) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc) == 0) {
        return nullptr;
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
    return stamp + "Z";
}

// Base64 as this command has always written it; this is the whole of it.
std::string Base64(const UInt8 *bytes, CFIndex length) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (CFIndex i = 0; i < length; i += 3) {
        UInt32 group = static_cast<UInt32>(bytes[i]) << 16;
        if (i + 1 < length) group |= static_cast<UInt32>(bytes[i + 1]) << 8;
        if (i + 2 < length) group |= bytes[i + 2];
        out.push_back(kAlphabet[(group >> 18) & 63]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        out.push_back(i + 1 < length ? kAlphabet[(group >> 6) & 63] : '=');
        out.push_back(i + 2 < length ? kAlphabet[group & 63] : '=');
    }
    return out;
}

Json NumberValue(CFNumberRef number) {
    SInt64 whole = 0;
    double real = 0;
    if (!CFNumberIsFloatType(number) && CFNumberGetValue(number, kCFNumberSInt64Type, &whole)) return whole;
    if (!CFNumberGetValue(number, kCFNumberFloat64Type, &real) || !std::isfinite(real)) return nullptr;
    if (real == std::floor(real) && std::fabs(real) <= kExactWhole) return static_cast<SInt64>(real);
    return real;
}

Json Value(CFTypeRef value);

// The dictionary's members with string keys, in its order; property-list
// keys are strings, anything else cannot be a JSON key.
Json DictionaryValue(CFDictionaryRef dictionary) {
    Json object = Json::object();
    CFIndex count = CFDictionaryGetCount(dictionary);
    std::vector<const void *> keys(static_cast<size_t>(count));
    std::vector<const void *> values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
    for (CFIndex i = 0; i < count; i++) {
        std::string key;
        if (CFGetTypeID(keys[i]) != CFStringGetTypeID() || !CopyWholeText(static_cast<CFStringRef>(keys[i]), &key)) {
            continue;
        }
        object[key] = Value(values[i]);
    }
    return object;
}

Json Value(CFTypeRef value) {
    if (value == nullptr) return nullptr;
    CFTypeID type = CFGetTypeID(value);
    std::string text;
    if (type == CFStringGetTypeID()) {
        return CopyWholeText(static_cast<CFStringRef>(value), &text) ? Json(text) : Json(nullptr);
    }
    if (type == CFBooleanGetTypeID()) return value == kCFBooleanTrue;
    if (type == CFNumberGetTypeID()) return NumberValue(static_cast<CFNumberRef>(value));
    if (type == CFDateGetTypeID()) return DateValue(CFDateGetAbsoluteTime(static_cast<CFDateRef>(value)));
    if (type == CFDataGetTypeID()) {
        CFDataRef data = static_cast<CFDataRef>(value);
        return Base64(CFDataGetBytePtr(data), CFDataGetLength(data));
    }
    if (type == CFArrayGetTypeID()) {
        Json array = Json::array();
        CFArrayRef items = static_cast<CFArrayRef>(value);
        for (CFIndex i = 0; i < CFArrayGetCount(items); i++) array.push_back(Value(CFArrayGetValueAtIndex(items, i)));
        return array;
    }
    if (type == CFDictionaryGetTypeID()) return DictionaryValue(static_cast<CFDictionaryRef>(value));
    return nullptr;
}

Json EntryValue(CFTypeRef entry, CFIndex index) {
    CFTypeRef path = nullptr, hide = nullptr;
    CFDictionaryRef dictionary = nullptr;
    if (CFGetTypeID(entry) == CFDictionaryGetTypeID()) {
        dictionary = static_cast<CFDictionaryRef>(entry);
        path = CFDictionaryGetValue(dictionary, kLoginItemPathKey);
        hide = CFDictionaryGetValue(dictionary, kLoginItemHideKey);
    }
    Json object = Json::object();
    object["index"] = index;
    object["path"] = Value(path);
    std::string pathText;
    bool hasName = path != nullptr && CFGetTypeID(path) == CFStringGetTypeID() &&
                   CopyWholeText(static_cast<CFStringRef>(path), &pathText);
    object["name"] = hasName ? Json(LastPathComponent(pathText)) : Json(nullptr);
    object["hide"] = Value(hide);
    if (dictionary == nullptr) return object;
    Json others = DictionaryValue(dictionary);
    for (auto member = others.begin(); member != others.end(); ++member) {
        if (member.key() == "Path" || member.key() == "Hide") continue;
        std::string name = member.key();
        while (object.contains(name)) name = "_" + name;
        object[name] = std::move(member.value());
    }
    return object;
}

}  // namespace

// The library escapes '"', '\\' and C0 controls; what else a terminal acts
// on (DEL, C1 controls, bidirectional marks) it writes as itself. Those can
// stand only inside strings, so they are escaped here, and \b and \f are
// written as \u0008 and \u000c as this command has always written them.
std::string SafeJsonText(const std::string &json) {
    std::string out;
    for (size_t i = 0; i < json.size();) {
        if (json[i] == '\\' && i + 1 < json.size()) {
            char next = json[i + 1];
            out += next == 'b' ? "\\u0008" : next == 'f' ? "\\u000c" : json.substr(i, 2);
            i += 2;
            continue;
        }
        uint32_t codePoint;
        size_t length = DecodeUtf8At(json, i, &codePoint);
        if (length == 0) length = 1;  // not reached: the library writes UTF-8
        if (IsUnsafeToShow(codePoint) && codePoint >= 0x7F) {
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(codePoint));
            out += escape;
        } else {
            out.append(json, i, length);
        }
        i += length;
    }
    return out;
}

namespace {

// Strings from the list are UTF-8 already; replace only guards the library's
// own check.
std::string Printed(const Json &value) {
    return SafeJsonText(value.dump(2, ' ', false, Json::error_handler_t::replace)) + "\n";
}

}  // namespace

std::string LoginItemListToJson(CFArrayRef list) {
    Json array = Json::array();
    CFIndex count = list != nullptr ? CFArrayGetCount(list) : 0;
    for (CFIndex i = 0; i < count; i++) array.push_back(EntryValue(CFArrayGetValueAtIndex(list, i), i));
    return Printed(array);
}

std::string LoginItemToJson(CFTypeRef entry, CFIndex index) { return Printed(EntryValue(entry, index)); }

std::string LoginItemCountToJson(CFIndex count) {
    Json object = Json::object();
    object["count"] = count;
    return Printed(object);
}
