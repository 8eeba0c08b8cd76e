#include "PlistCodec.h"

#include "BinaryPlist.h"
#include "CFContainers.h"
#include "CFScalars.h"
#include "CFStringInternal.h"
#include "PlainXml.h"
#include "PlistGuard.h"

#include <plist/plist.h>

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace plistcodec {

namespace {

// 2001-01-01 is the epoch of both libplist's dates and CFAbsoluteTime.
using PlistPtr = std::unique_ptr<void, void (*)(plist_t)>;

struct Budget {
    uint64_t values = 0;
    // Every entry of a list repeats the same few keys: one string each.
    std::unordered_map<std::string, CFStringRef> keys;

    ~Budget() {
        for (auto &[text, key] : keys) CFRelease(key);
    }

    CFStringRef CopyKey(const char *text) {
        auto found = keys.find(text);
        if (found == keys.end()) found = keys.emplace(text, CFStringCreateFromUTF8(text)).first;
        return static_cast<CFStringRef>(CFRetain(found->second));
    }
};

// Frees the items of a converted dictionary, leaving it empty in its
// parent. The first item goes each time, which libplist removes without a
// search.
void Hollow(plist_t node) {
    if (plist_get_node_type(node) != PLIST_DICT) return;
    for (;;) {
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        char *key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, it, &key, &value);
        free(it);
        if (value == nullptr || key == nullptr) {
            free(key);
            return;
        }
        plist_dict_remove_item(node, key);
        free(key);
    }
}

// Converts one node; containers recurse at most kMaxDepth deep (the guard
// already bounds the depth, this bound holds whatever libplist returns).
CFTypeRef FromNode(plist_t node, unsigned depth, Budget &budget) {
    if (depth > plistguard::kMaxDepth || ++budget.values > plistguard::kMaxValues) return nullptr;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return b ? kCFBooleanTrue : kCFBooleanFalse;
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return CFNumberCreateWithBits(v);
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return CFNumberCreate(nullptr, kCFNumberDoubleType, &v);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char *s = plist_get_string_ptr(node, &length);
        if (s == nullptr) return nullptr;
        std::string_view text(s, static_cast<size_t>(length));
        if (!CFIsValidUTF8(text)) return nullptr;
        return CFStringCreateFromUTF8(std::string(text));
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return CFDateCreate(nullptr, sec + usec / 1e6);
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *bytes = plist_get_data_ptr(node, &length);
        return CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(bytes), static_cast<CFIndex>(length));
    }
    case PLIST_UID: {
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        return CFKeyedArchiverUIDCreate(v);
    }
    case PLIST_ARRAY: {
        CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        // Walked with an iterator, children left in place: removing the
        // first child to free it early makes libplist move every later one,
        // which is quadratic in the list (hours for a few million values).
        // The children's contents are still freed as soon as converted.
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        bool ok = true;
        for (;;) {
            plist_t child = nullptr;
            plist_array_next_item(node, it, &child);
            if (child == nullptr) break;
            CFTypeRef item = FromNode(child, depth + 1, budget);
            if (item == nullptr) {
                ok = false;
                break;
            }
            CFArrayAppendValue(array, item);
            CFRelease(item);
            Hollow(child);
        }
        free(it);
        return CFMakeImmutableOrRelease(array, ok);
    }
    case PLIST_DICT: {
        CFMutableDictionaryRef dict =
            CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
        dict->pairs.reserve(plist_dict_get_size(node));
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        bool ok = true;
        while (ok) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (value == nullptr) {
                free(key);
                break;
            }
            std::unique_ptr<char, void (*)(void *)> ownedKey(key, free);
            CFTypeRef item = nullptr;
            if (key != nullptr && CFIsValidUTF8(key) && (item = FromNode(value, depth + 1, budget)) != nullptr) {
                CFStringRef k = budget.CopyKey(key);
                CFDictionarySetValue(dict, k, item);  // a repeated key: the last one wins
                CFRelease(k);
                CFRelease(item);
            } else {
                ok = false;
            }
        }
        free(it);
        return CFMakeImmutableOrRelease(dict, ok);
    }
    default:
        return nullptr;
    }
}

plist_t ToNode(CFTypeRef value, unsigned depth) {
    if (depth > plistguard::kMaxDepth) return nullptr;
    CFTypeID type = CFGetTypeID(value);
    if (type == kCFStringTypeID) {
        const std::string &text = CFStringText(static_cast<CFStringRef>(value));
        return XmlCanCarry(text) ? plist_new_string(text.c_str()) : nullptr;
    }
    if (type == kCFBooleanTypeID) return plist_new_bool(CFBooleanGetValue(static_cast<CFBooleanRef>(value)));
    if (type == kCFNumberTypeID) {
        auto *n = static_cast<const __CFNumber *>(value);
        return n->isFloat ? plist_new_real(n->real) : plist_new_uint(static_cast<uint64_t>(n->integer));
    }
    if (type == kCFDataTypeID) {
        auto *d = static_cast<const __CFData *>(value);
        return plist_new_data(reinterpret_cast<const char *>(d->bytes.data()), d->bytes.size());
    }
    if (type == kCFDateTypeID) {
        double at = CFDateGetAbsoluteTime(static_cast<CFDateRef>(value));
        double sec = std::floor(at);
        double usec = std::round((at - sec) * 1e6);
        if (usec >= 1e6) sec += 1, usec -= 1e6;
        if (!(sec >= INT32_MIN && sec <= INT32_MAX)) return nullptr;
        return plist_new_date(static_cast<int32_t>(sec), static_cast<int32_t>(usec));
    }
    if (type == kCFKeyedArchiverUIDTypeID) return plist_new_uid(CFKeyedArchiverUIDGetValue(value));
    if (type == kCFArrayTypeID) {
        plist_t array = plist_new_array();
        for (const void *item : static_cast<const __CFArray *>(value)->values) {
            plist_t child = ToNode(item, depth + 1);
            if (child == nullptr) {
                plist_free(array);
                return nullptr;
            }
            plist_array_append_item(array, child);
        }
        return array;
    }
    if (type == kCFDictionaryTypeID) {
        plist_t dict = plist_new_dict();
        for (auto &[key, item] : static_cast<const __CFDictionary *>(value)->pairs) {
            plist_t child = CFGetTypeID(key) == kCFStringTypeID &&
                                    XmlCanCarry(CFStringText(static_cast<CFStringRef>(key)))
                                ? ToNode(item, depth + 1)
                                : nullptr;
            if (child == nullptr) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, CFStringText(static_cast<CFStringRef>(key)).c_str(), child);
        }
        return dict;
    }
    return nullptr;
}

}  // namespace

namespace {

// libplist's tree of XML text after the guard's checks, or NULL.
plist_t ParseXml(std::string_view bytes) {
    plist_t root = nullptr;
    plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    return root;
}

// Converts and frees the tree (children of arrays go as they are converted).
CFPropertyListRef ConvertTree(plist_t root, bool requireDictionary) {
    if (root == nullptr) return nullptr;
    PlistPtr owned(root, plist_free);
    if (requireDictionary && plist_get_node_type(root) != PLIST_DICT) return nullptr;
    Budget budget;
    return FromNode(root, 0, budget);
}

}  // namespace

CFPropertyListRef CreateFromOwnedBytes(std::string &bytes, bool requireDictionary, Format *format,
                                       plistguard::Problem *problem) {
    plistguard::Problem checked = plistguard::Problem::kDamaged;
    CFPropertyListRef root = nullptr;
    bool binary = plistguard::IsBinary(bytes);
    if (format != nullptr && !bytes.empty()) *format = binary ? Format::kBinary : Format::kXML;
    if (bytes.empty()) {
        // Nothing to read: damaged, whatever the format.
    } else if (binary) {
        root = binaryplist::Decode(bytes, &checked);
        if (root != nullptr && requireDictionary && CFGetTypeID(root) != kCFDictionaryTypeID) {
            CFRelease(root);
            root = nullptr;
            checked = plistguard::Problem::kDamaged;
        }
    } else if ((checked = plistguard::CheckXml(bytes)) == plistguard::Problem::kNone) {
        plist_t tree = ParseXml(bytes);
        std::string().swap(bytes);  // the text is not needed once parsed
        root = ConvertTree(tree, requireDictionary);
        // Past the check, whatever fails is the text itself: not a plist,
        // not UTF-8, a root of the wrong type.
        if (root == nullptr) checked = plistguard::Problem::kDamaged;
    }
    if (problem != nullptr) *problem = checked;
    return root;
}

CFPropertyListRef CreateFromBytes(std::string_view bytes, bool requireDictionary, Format *format,
                                  plistguard::Problem *problem) {
    std::string copy(bytes);
    return CreateFromOwnedBytes(copy, requireDictionary, format, problem);
}

bool SerializeThroughLibplist(CFPropertyListRef value, std::string &out) {
    plist_t root = ToNode(value, 0);
    if (root == nullptr) return false;
    PlistPtr owned(root, plist_free);
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &bytes, &length);
    if (bytes == nullptr) return false;
    // libplist writes a carriage return raw, and XML readers turn a raw CR
    // (or CR LF) into LF: another path once read back. Its own layout uses
    // only LF and tabs, so every CR in its output is text.
    out.clear();
    out.reserve(length);
    std::string_view text(bytes, length);
    for (size_t at = 0; at < text.size();) {
        size_t cr = text.find('\r', at);
        out.append(text.substr(at, cr == std::string_view::npos ? std::string_view::npos : cr - at));
        if (cr == std::string_view::npos) break;
        out += "&#13;";
        at = cr + 1;
    }
    plist_to_xml_free(bytes);
    return true;
}

bool Serialize(CFPropertyListRef value, Format format, std::string &out) {
    if (format == Format::kBinary) {
        out.clear();
        return binaryplist::Encode(value, out);
    }
    // A list of login items never needs libplist's tree: building it, laying
    // it out and freeing it cost most of a large list's write.
    switch (WritePlainXml(value, out)) {
        case PlainXml::kWritten: return true;
        case PlainXml::kRefused: return false;
        case PlainXml::kOther: break;
    }
    return SerializeThroughLibplist(value, out);
}

}  // namespace plistcodec
